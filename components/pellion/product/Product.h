// Product: the product master. Reads and writes PRODUCT and the tables that hang on a
// product (category links, property values, prices, buyers, favourites, alternatives).
//
// Registered with "transaction required": every call runs in the caller's transaction or
// a new one, votes commit when it succeeds and abort when it fails, and raises through
// Err_Raise with "Pellion.Product." and the operation's name. The object lives for one
// request; besides the current price group it keeps nothing between calls. The catalog
// connection string is found once per thread (CatalogConnection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/pellion/PellionErrors.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {


class Product : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Product";
    static constexpr const char* ClassID = "{7C1D2E4A-3B5F-4A61-9E27-51C8D0A4F6B3}";

    std::string className() const override { return "Product"; }
    const platform::DispatchTable& dispatchTable() const override;

    // One product's record as a collection keyed by column name (any letter case).
    std::shared_ptr<platform::Collection> GetProduct(int32_t iProductID);
    // One page of "SELECT <fields> FROM PRODUCT [WHERE <condition>]". Field, sort and key
    // lists may name only PRODUCT's columns; the condition is refused when it holds a
    // statement separator, a comment, a subquery or a statement keyword outside literals.
    platform::ObjectPtr GetProductsAsDRecordSet(const platform::Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                                int32_t i_lPageSize, const std::string& i_sFields,
                                                const std::string& i_sSortFields, const std::string& i_sKeyFields,
                                                const std::string& i_sWhereClause);
    // The product's row under its column names (33 entries), the default buyer in place of
    // a missing USERID and the commodity's charge type. Raises eProductNotFound unwrapped.
    std::shared_ptr<platform::Dictionary> GetProductEx(int32_t i_lProductID);

    // The statement of the paged list once its parts have passed the checks.
    static std::string productListStatement(const std::string& fields, const std::string& condition);

private:
    std::string m_sGroupBy;
    int32_t m_lManufacturerProductID = 0;
    platform::ObjectPtr m_colManufacturerProduct;
};

}  // namespace pellion
