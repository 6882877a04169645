// The catalog header handler.
#include "tools/feldrix/CBMECatHeaderHandler.h"

#include <cstdlib>
#include <strings.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"

namespace feldrix {

using platform::Variant;
using platform::ado::Recordset;

namespace {

// These are the results of CheckExistingCatalog, which WriteToDatabase uses to choose between
// writing the catalog, refusing it and skipping it.
constexpr int CodeNew = 1;
constexpr int CodeOtherLanguage = 3;
constexpr int CodeUploaded = 5;
constexpr int CodeNoSupplier = 7;

// Unlike the registry's errors, a refusal keeps the number it is given, so the caller can tell the
// kinds of refusal apart.
platform::Error refusal(int32_t code, const std::string& text) { return platform::Error(code, "Feldrix", text); }

}  // namespace

CBMECatHeaderHandler::CBMECatHeaderHandler(uint32_t languageWidth, uint32_t catalogIdWidth, uint32_t versionWidth,
                                           uint32_t nameWidth, uint32_t dunsWidth, uint32_t supplierNameWidth,
                                           uint32_t currencyWidth)
    : m_language(languageWidth),
      m_catalogIdText(catalogIdWidth),
      m_version(versionWidth),
      m_name(nameWidth),
      m_currency(currencyWidth),
      m_duns(dunsWidth),
      m_supplierName(supplierNameWidth)
{
}

// The match ignores case, so "Thumbnail" ranks 3 and "DATA_SHEET" ranks 5; any other text ranks 0.
int CBMECatHeaderHandler::PurposeRank(const std::string& purpose)
{
    const char* ranks[] = {"logo", "normal", "thumbnail", "detail", "data_sheet", "others"};
    for (int i = 0; i < 6; ++i)
        if (EqualsNoCase(purpose, ranks[i]))
            return i + 1;
    return 0;
}

// The attribute map is taken by value, so a find on it works on this call's own copy.
int32_t CBMECatHeaderHandler::CollectElement(const std::string& element, const std::string& text,
                                             AttributeMap attributes)
{
    if (element == "LANGUAGE")
        AppendElementText(m_language, text, element);
    else if (element == "CATALOG_ID")
        AppendElementText(m_catalogIdText, text, element);
    else if (element == "CATALOG_VERSION")
        AppendElementText(m_version, text, element);
    else if (element == "CATALOG_NAME")
        AppendElementText(m_name, text, element);
    else if (element == "CURRENCY")
        AppendElementText(m_currency, text, element);
    else if (element == "SUPPLIER_NAME")
        AppendElementText(m_supplierName, text, element);
    else if (element == "TERRITORY")
        m_territories.push_back(text);
    else if (element == "SUPPLIER_ID") {
        // Only the "duns" and "buyer" types are read; a SUPPLIER_ID with another type or with no
        // type is dropped.
        auto type = attributes.find("type");
        if (type != attributes.end() && type->second == "duns")
            AppendElementText(m_duns, text, element);
        else if (type != attributes.end() && type->second == "buyer")
            m_buyerNumber = static_cast<int32_t>(std::atol(text.c_str()));
    } else if (element == "USER_DEFINED_EXTENSIONS")
        m_extension += text;
    else if (element == "MIME_TYPE")
        m_image = EqualsNoCase(text, "image/jpeg") || EqualsNoCase(text, "image/gif") || EqualsNoCase(text, "image/jpg");
    else if (element == "MIME_SOURCE") {
        if (m_image)
            m_mimeSource = text;
    } else if (element == "MIME_PURPOSE") {
        if (m_image) {
            int rank = PurposeRank(text);
            // A rank lower than or equal to the held one replaces it. For example, a logo (1)
            // followed by a thumbnail (3) keeps the logo, and a thumbnail followed by a logo
            // switches to the logo. The source taken is the last MIME_SOURCE seen, so the element
            // order type, source, purpose is needed.
            if (!m_iconCandidate || m_iconCandidate->first >= rank)
                m_iconCandidate = std::make_pair(rank, m_mimeSource);
        }
    }
    return S_OK;
}

int32_t CBMECatHeaderHandler::WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection)
{
    if (!catalogConnection || !commonConnection)
        throw refusal(E_FAIL, "The catalog header has no database connection.");
    // A missing version stops the load before any query, and clearing g_bCommitAllowed keeps the
    // run from committing.
    if (m_version.text.empty()) {
        g_uploadLog.LogId(logError, 134);
        g_bCommitAllowed = false;
        throw refusal(7, LoadMessage(134));
    }
    int code = CheckExistingCatalog(catalogConnection, commonConnection);
    if (code == CodeNoSupplier) {
        // An empty name or DUNS is logged as '' so the message still shows both places.
        std::string name = m_supplierName.text.empty() ? "''" : m_supplierName.text;
        std::string duns = m_duns.text.empty() ? "''" : m_duns.text;
        g_uploadLog.LogId(logError, 135, name.c_str(), duns.c_str());
        g_bCommitAllowed = false;
        throw refusal(7, "No supplier");
    }
    if (code == CodeOtherLanguage) {
        g_bCommitAllowed = false;
        g_uploadLog.LogId(logError, 136);
        throw refusal(3, LoadMessage(136));
    }
    if (code == CodeUploaded) {
        g_bCommitAllowed = false;
        // The catalog is already loaded: nothing is written, committing is turned off, and S_OK
        // lets the run carry on with g_bCatalogExists set.
        g_bCatalogExists = true;
        g_uploadLog.LogId(logInfo, 137);
        return S_OK;
    }
    // The best-ranked image's source picks the icon; a header without an image gets the default
    // icon.
    m_iconId = m_iconCandidate ? GetIconId(m_iconCandidate->second, catalogConnection)
                               : GetDefaultIconId(catalogConnection);
    try {
        // insertCatalog must run first, because it sets m_catalogId, which both link rows below
        // use.
        insertCatalog(catalogConnection);
        // These failures are logged and returned as E_FAIL, not thrown; only errors raised by the
        // database calls reach the handler below.
        if (FAILED(InsertCatalogByLanguage(catalogConnection))) {
            g_uploadLog.LogId(logError, 141);
            return E_FAIL;
        }
        if (FAILED(InsertCatalogSupplierLink(catalogConnection))) {
            g_uploadLog.LogId(logError, 142);
            return E_FAIL;
        }
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, " Error: %d Msg: Unknown error 0x%08X Description: %s", e.number(),
                        static_cast<unsigned>(e.number()), e.description().c_str());
        // After its number and description are logged, the same error is rethrown to the caller.
        throw;
    }
    return S_OK;
}

void CBMECatHeaderHandler::insertCatalog(ConnectionRef catalogConnection)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(catalogConnection);
    // The condition 0=1 opens an empty, updatable recordset whose only job is to supply a new row
    // with the CATALOG columns.
    rs->Open(Variant("SELECT * FROM CATALOG WHERE 0=1"), Variant::missing(), platform::ado::adOpenKeyset,
             platform::ado::adLockOptimistic, -1);
    rs->AddNew();
    auto& fields = rs->GetFields();
    fields->Item(std::string_view("CATALOGNAME"))->setValue(Variant(m_name.text));
    fields->Item(std::string_view("SUPPLIERCATALOGID"))->setValue(Variant(m_catalogIdText.text));
    fields->Item(std::string_view("VERSION"))->setValue(Variant(m_version.text));
    fields->Item(std::string_view("CATALOGDESCRIPTION"))->setValue(Variant(m_supplierName.text));
    // The optional columns are left unset when there is no extension text, or when the icon id is
    // -1.
    if (!m_extension.empty())
        fields->Item(std::string_view("USERDEFINEDEXTENSION"))->setValue(Variant(m_extension));
    if (m_iconId != -1)
        fields->Item(std::string_view("ICONID"))->setValue(Variant(m_iconId));
    rs->Update();
    // CATALOGID is read back from the row after Update, so the id the database gave is the one the
    // link rows use.
    m_catalogId = platform::CLng(fields->Item(std::string_view("CATALOGID"))->Value());
    rs->Close();
}

int CBMECatHeaderHandler::CheckExistingCatalog(ConnectionRef catalogConnection, ConnectionRef commonConnection)
{
    // An unknown supplier ends the check before any catalog query; m_supplierId is set only once a
    // supplier is found.
    int32_t supplier = LookupSupplier(commonConnection);
    if (supplier == -1)
        return CodeNoSupplier;
    CheckCatalogCurrency(commonConnection);
    m_supplierId = supplier;
    // This matches a catalog of this supplier with the same supplier catalog id, linked at its
    // root (no node), whose version equals the file's or whose language differs. For example, with
    // a file at version 2 in "deu": a stored version 2 in "deu" is already uploaded; a stored
    // version 1 in "eng" is another language; a stored version 1 in "deu" is no match, so the
    // catalog is new.
    std::string sql =
        "SELECT TOP 1 CATALOG.CATALOGID, LANGUAGEID FROM CATALOG,CATALOGBYLANGUAGE,CATALOGNODEBYBP WHERE "
        " SUPPLIERCATALOGID='" +
        EscapeSqlQuotes(m_catalogIdText.text) + "' AND ( VERSION ='" + EscapeSqlQuotes(m_version.text) +
        "' OR LANGUAGEID !='" + EscapeSqlQuotes(m_language.text) +
        "')"
        " AND CATALOGBYLANGUAGE.CATALOGID = CATALOG.CATALOGID "
        " AND CATALOGNODEBYBP.CATALOGID = CATALOG.CATALOGID "
        " AND CATALOGNODEBYBP.NODEID IS NULL "
        " AND CATALOGNODEBYBP.BUSINESSPARTNERID ='" +
        std::to_string(static_cast<uint32_t>(m_supplierId)) + "'";
    auto rs = catalogConnection->Execute(sql, nullptr, platform::ado::adCmdText);
    // A result that did not open is treated like an empty one: the catalog counts as new.
    if (!rs || rs->State() != platform::ado::adStateOpen)
        return CodeNew;
    if (rs->AtEOF()) {
        rs->Close();
        return CodeNew;
    }
    m_catalogId = platform::CLng(rs->GetFields()->Item(std::string_view("CATALOGID"))->Value());
    const Variant& stored = rs->GetFields()->Item(std::string_view("LANGUAGEID"))->Value();
    // A NULL language reads as empty text, and blanks are trimmed before the comparison, so a
    // padded stored value still matches.
    std::string language =
        stored.isNull() ? std::string() : std::string(platform::trimBlanks(platform::CStr(stored), " \t\n"));
    rs->Close();
    return language != m_language.text ? CodeOtherLanguage : CodeUploaded;
}

int32_t CBMECatHeaderHandler::LookupSupplier(ConnectionRef commonConnection)
{
    const std::string select = "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER ";
    int32_t key = -1;
    // Each query runs only if the ones before found nothing (-1) and its own value is present:
    // first the DUNS number, then the buyer number, then the supplier name.
    if (!m_duns.text.empty())
        key = QueryScalarId(select + "WHERE DUNSNUMBER = '" + EscapeSqlQuotes(m_duns.text) + "'", commonConnection);
    if (key == -1 && m_buyerNumber != 0)
        key = QueryScalarId(select + "WHERE BUSINESSPARTNERID = '" +
                                std::to_string(static_cast<uint32_t>(m_buyerNumber)) + "'",
                            commonConnection);
    if (key == -1 && !m_supplierName.text.empty())
        key = QueryScalarId(select + "WHERE BUSINESSPARTNER.NAME = '" + EscapeSqlQuotes(m_supplierName.text) + "'",
                            commonConnection);
    return key;
}

int CBMECatHeaderHandler::CheckCatalogCurrency(ConnectionRef commonConnection)
{
    if (m_currency.text.empty())
        return 0;
    // The currency comes from the file: quoted like every other text.
    std::string code =
        QueryText("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = " + SqlText(m_currency.text), commonConnection);
    // A currency not found in CURRENCY gives 9; an empty currency, or one that is found, gives 0.
    return code.empty() ? 9 : 0;
}

int32_t CBMECatHeaderHandler::InsertCatalogByLanguage(ConnectionRef catalogConnection)
{
    auto rs = catalogConnection->Execute("INSERT INTO CATALOGBYLANGUAGE (CATALOGID,LANGUAGEID) VALUES ( '" +
                                             std::to_string(static_cast<uint32_t>(m_catalogId)) + "' , '" +
                                             EscapeSqlQuotes(m_language.text) + "' )",
                                         nullptr, platform::ado::adCmdText);
    // Success means only that Execute returned a recordset; a null recordset is the only failure
    // reported.
    return rs ? S_OK : E_FAIL;
}

int32_t CBMECatHeaderHandler::InsertCatalogSupplierLink(ConnectionRef catalogConnection)
{
    auto rs = catalogConnection->Execute("INSERT INTO CATALOGNODEBYBP ( CATALOGID, BUSINESSPARTNERID ) VALUES ( '" +
                                             std::to_string(static_cast<uint32_t>(m_catalogId)) + "' , '" +
                                             std::to_string(static_cast<uint32_t>(m_supplierId)) + "' )",
                                         nullptr, platform::ado::adCmdText);
    return rs ? S_OK : E_FAIL;
}

const CBMECatHeaderHandler& HeaderBefore(const char* part)
{
    // This is null when no header was made, or when the registry's header handler is of another
    // class.
    auto* h = dynamic_cast<CBMECatHeaderHandler*>(g_handlerRegistry.GetHeaderHandler());
    if (!h)
        throw platform::Error(E_FAIL, "Feldrix", std::string("No catalog header was read before the ") + part + ".");
    return *h;
}

}  // namespace feldrix
