// CBMECatHeaderHandler: the HEADER of a BMEcat file. Decides whether the catalog may be
// loaded (its supplier must exist; the same catalog in another language is refused; the
// same version and language again is "already uploaded"), writes the catalog rows of a
// new catalog, and then serves the other handlers as the catalog's context.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

class CBMECatHeaderHandler : public CBMECatElementHandler {
public:
    CBMECatHeaderHandler(uint32_t languageWidth, uint32_t catalogIdWidth, uint32_t versionWidth,
                         uint32_t nameWidth, uint32_t dunsWidth, uint32_t supplierNameWidth, uint32_t currencyWidth);

    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;

    int32_t GetCatalogId() const { return m_catalogId; }
    int32_t GetSupplierId() const { return m_supplierId; }
    int32_t GetCatalogIconId() const { return m_iconId; }
    const std::string& GetCurrency() const { return m_currency.text; }
    std::vector<std::string> GetTerritories() const { return m_territories; }
    const std::string& GetCatalogVersion() const { return m_version.text; }
    const std::string& GetSupplierName() const { return m_supplierName.text; }
    const std::string& GetSupplierCatalogId() const { return m_catalogIdText.text; }
    const std::string& GetCatalogName() const { return m_name.text; }

    // Rank of a MIME_PURPOSE text: logo 1 .. others 6, anything else 0.
    static int PurposeRank(const std::string& purpose);

private:
    int CheckExistingCatalog(ConnectionRef catalogConnection, ConnectionRef commonConnection);
    int32_t LookupSupplier(ConnectionRef commonConnection);
    int CheckCatalogCurrency(ConnectionRef commonConnection);
    int32_t InsertCatalogByLanguage(ConnectionRef catalogConnection);
    int32_t InsertCatalogSupplierLink(ConnectionRef catalogConnection);
    void insertCatalog(ConnectionRef catalogConnection);

    ElementBuffer m_language;
    ElementBuffer m_catalogIdText;
    ElementBuffer m_version;
    ElementBuffer m_name;
    ElementBuffer m_currency;
    int32_t m_catalogId = 0;
    int32_t m_iconId = 0;
    std::vector<std::string> m_territories;
    std::string m_extension;
    ElementBuffer m_duns;
    int32_t m_buyerNumber = 0;
    int32_t m_supplierId = 0;
    ElementBuffer m_supplierName;
    bool m_image = false;
    std::string m_mimeSource;
    std::optional<std::pair<int, std::string>> m_iconCandidate;
};

// The header of the file being loaded; raises "No catalog header was read before the
// <part>." when the file put that part first.
const CBMECatHeaderHandler& HeaderBefore(const char* part);

}  // namespace feldrix
