// Product: the class frame, the product record and the paged product list.
#include "components/pellion/product/Product.h"

#include <array>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PagedList.h"
#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Words that would make a condition more than a condition: other statements, subqueries,
// unions, variables and batch control.
constexpr std::array kRefusedWords = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "DROP", "CREATE", "ALTER", "EXEC", "EXECUTE", "TRUNCATE", "DECLARE",
    "UNION", "INTERSECT", "EXCEPT", "INTO", "GRANT", "REVOKE", "DENY", "WAITFOR", "SHUTDOWN", "OPENROWSET",
    "OPENQUERY", "OPENDATASOURCE", "OPENXML", "BACKUP", "RESTORE", "MERGE", "DBCC", "KILL", "USE", "SET", "GO",
    "BULK", "RECONFIGURE", "ORDER"};

// Throws InvalidProcedureCall with the source "Pellion.Product" and the reason, then the refused
// text in quotes, so the caller sees which input was refused; [[noreturn]] lets callers use it
// like a throw.
[[noreturn]] void refuse(const std::string& what, const std::string& text)
{
    throw platform::Error(platform::err::InvalidProcedureCall, "Pellion.Product", what + ": '" + text + "'");
}

// Every column of PRODUCT that a field, sort or key list may name; it is a macro so it expands to
// a braced list right at the CheckColumnList call.
#define PRODUCT_COLUMNS                                                                                              \
    {"PRODUCTID", "TAXCODE", "PROPERTYGROUPID", "MANUFACTURERID", "CONTRACTCODE", "NUMBER", "UNITCODE",              \
     "COMMODITYCODE", "BUSINESSPARTNERID", "USERID", "PRODUCTDESCRIPTION", "PRODUCTREMARK", "IMAGEFILENAME", "URL", \
     "PRODUCTXML", "PARTNUMBER", "BUYFROMPARTNUMBER", "BUYFROMCONTACTEMAIL", "PRODUCTEFFECTIVITYDATE",               \
     "PRODUCTEXPIRYDATE", "DISABLED", "CONFIGURABLE", "CLASSIFICATION", "MINORDERQTY", "MULTIPLEOF",                 \
     "BUYFROMCONTACTINFO", "NONPHYSICAL", "DATEUPDATED", "COMPANYNR", "STOCKITEM", "GTIN", "PRICINGMETHOD",          \
     "UNSPSCCODE", "MULTIPLEBUYER", "MFRPARTNUMBER", "LOTSIZE", "DELIVERYLEADTIME", "TECHNICALIMAGE", "CLASSCODE",  \
     "PRICEQUANTITY", "VERSION", "SERVICEITEM", "SUPPLIERCATALOGID", "USERDEFINEDEXTENSION"}

// Checks a comma list against PRODUCT's columns; the callers pass allowStar only for the field
// list and sortList only for the sort list, and `what` names the list in the error.
void checkProductColumns(const std::string& list, bool sortList, bool allowStar, const char* what)
{
    support::CheckColumnList(list, "PRODUCT", PRODUCT_COLUMNS, sortList, allowStar, "Pellion.Product", what);
}

// Why the condition's tokens (of one level of parentheses) are more than a condition, or
// nullptr. `from`..`to` is the text they stand in: anything but blanks between two tokens
// is a comment, which could hide the rest of the statement the recordset appends.
const char* refusedIn(const std::string& text, const platform::ado::dialect::Tokens& tokens, size_t from, size_t to)
{
    using platform::ado::dialect::TokenKind;
    auto commentIn = [&](size_t a, size_t b) {
        return text.find_first_not_of(" \t\r\n\f\v", a) < b;
    };
    for (const auto& t : tokens) {
        // The gap before each token is checked before `from` moves to that token's end, so each
        // gap at this level is checked exactly once.
        if (commentIn(from, t.begin))
            return "The condition may not hold a comment";
        from = t.end;
        if (t.kind == TokenKind::Semicolon)
            return "The condition may not hold a statement separator";
        if (t.kind == TokenKind::Variable)
            return "The condition may not use variables";
        if (t.kind == TokenKind::Word) {
            // The word is upper-cased before the comparison, so "select" or "Union" is caught like
            // "SELECT".
            std::string word = platform::UCase(t.text);
            for (const char* refused : kRefusedWords)
                if (word == refused)
                    return "The condition may not hold a subquery or another statement";
        }
        // A group's children lie inside its brackets; begin + 1 and end - 1 skip the opening and
        // closing bracket, so the gaps inside the parentheses are checked too, at any depth.
        if (t.kind == TokenKind::Group)
            if (const char* why = refusedIn(text, t.children, t.begin + 1, t.end - 1))
                return why;
    }
    // The tail after the last token is checked as well, for example "A=1 --". When there are no
    // tokens at all, the whole range is checked.
    return commentIn(from, to) ? "The condition may not hold a comment" : nullptr;
}

// The condition is read as the database's dialect reads it, so a quote inside a bracketed
// name or a number glued to a keyword ("1UNION") cannot hide a word from the check.
void checkCondition(const std::string& condition)
{
    platform::ado::dialect::Tokens tokens;
    // A tokenizer error, such as an unclosed quote, becomes a refusal that carries its
    // description; the text is never passed on unread.
    try {
        tokens = platform::ado::dialect::SqlTokenizer::tokenize(condition);
    } catch (const platform::Error& e) {
        refuse("The condition is no valid SQL text (" + e.description() + ")", condition);
    }
    // The top level spans the whole condition, from 0 to its size.
    if (const char* why = refusedIn(condition, tokens, 0, condition.size()))
        refuse(why, condition);
}

// Looks up the named column in the recordset's current row.
const Variant& fieldValue(Recordset& rs, const char* name) { return rs.GetFields()->Item(std::string_view(name))->Value(); }

}  // namespace

std::string Product::productListStatement(const std::string& fields, const std::string& condition)
{
    // A blank field list is refused before the column check would see it.
    if (platform::Trim(fields).empty())
        refuse("The field list is empty", fields);
    checkProductColumns(fields, false, true, "field list");
    // For example, fields "PRODUCTID,PARTNUMBER" with condition "DISABLED=0" give "SELECT
    // PRODUCTID,PARTNUMBER FROM PRODUCT WHERE DISABLED=0". An empty condition adds no WHERE and
    // skips checkCondition.
    std::string sql = "SELECT " + fields + " FROM PRODUCT";
    if (!condition.empty()) {
        checkCondition(condition);
        sql += " WHERE " + condition;
    }
    return sql;
}

std::shared_ptr<platform::Dictionary> Product::GetProductEx(int32_t i_lProductID)
{
    // No handler of its own: the not-found error reaches the caller as raised.
    std::string connectionString = ProductCatalogConnectionString();
    ScopedConnection cn(OpenCatalogConnection(connectionString, true));
    // The id is an integer, so it goes into the text without quoting.
    auto rs = cn->Execute("SELECT * FROM PRODUCT WHERE PRODUCTID=" + std::to_string(i_lProductID));
    if (rs->AtEOF())
        throw platform::Error(perr::eProductNotFound, "Pellion.Product.GetProductEx", "Product not present");

    auto record = platform::Dictionary::create();
    // Copies the listed columns into the record, in this order.
    for (const char* column :
         {"PRODUCTID", "UNITCODE", "PROPERTYGROUPID", "MANUFACTURERID", "PARTNUMBER", "PRODUCTDESCRIPTION",
          "CONFIGURABLE", "PRODUCTREMARK", "IMAGEFILENAME", "TECHNICALIMAGE", "URL", "COMMODITYCODE", "CONTRACTCODE",
          "NUMBER", "BUSINESSPARTNERID", "PRODUCTXML", "BUYFROMPARTNUMBER", "BUYFROMCONTACTEMAIL",
          "PRODUCTEFFECTIVITYDATE", "PRODUCTEXPIRYDATE", "DISABLED", "BUYFROMCONTACTINFO", "MINORDERQTY",
          "MULTIPLEOF", "UNSPSCCODE"})
        record->Add(Variant(column), fieldValue(*rs, column));

    // The commodity code is read once here; it drives both the default buyer and the charge type.
    const Variant& commodity = fieldValue(*rs, "COMMODITYCODE");
    const Variant& buyer = fieldValue(*rs, "USERID");
    // A product without its own buyer is bought by its commodity's buyer.
    if (!buyer.isNull())
        record->Add(Variant("USERID"), buyer);
    else
        record->Add(Variant("USERID"),
                    Variant(commodity.isNull() ? std::string() : GetDefaultBuyer(platform::CStr(commodity))));

    // With no commodity, the charge type is the empty text. Otherwise it is read from COMMODITY on
    // a second connection, with the code quoted in an N'...' literal; an unknown commodity also
    // gives the empty text.
    if (commodity.isNull()) {
        record->Add(Variant("CHARGETYPECODE"), Variant(std::string()));
    } else {
        ScopedConnection commodityConnection(OpenCatalogConnection(connectionString, true));
        auto charge = commodityConnection->Execute("SELECT CHARGETYPECODE FROM COMMODITY WHERE COMMODITYCODE=N'" +
                                                   support::Gen_SqlQuote(platform::CStr(commodity)) + "'");
        record->Add(Variant("CHARGETYPECODE"),
                    charge->AtEOF() ? Variant(std::string()) : fieldValue(*charge, "CHARGETYPECODE"));
        charge->Close();
        commodityConnection.close();
    }

    record->Add(Variant("MULTIPLEBUYER"), fieldValue(*rs, "MULTIPLEBUYER"));
    record->Add(Variant("MFRPARTNUMBEER"), fieldValue(*rs, "MFRPARTNUMBER"));
    for (const char* column : {"LOTSIZE", "DELIVERYLEADTIME", "CLASSCODE", "SERVICEITEM"})
        record->Add(Variant(column), fieldValue(*rs, column));
    rs->Close();
    cn.close();
    // Votes commit only after every read has succeeded.
    support::MTS_SetComplete();
    return record;
}

std::shared_ptr<platform::Collection> Product::GetProduct(int32_t iProductID)
{
    // Copies the record's entries into a Collection keyed by column name. Any failure, including
    // GetProductEx's not-found error, votes abort and is raised again through Err_Raise as
    // "Pellion.Product.getProduct".
    try {
        auto record = GetProductEx(iProductID);
        auto collection = platform::Collection::create();
        for (const auto& entry : record->entries())
            collection->Add(entry.item, entry.key);
        return collection;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getProduct");
        throw;
    }
}

platform::ObjectPtr Product::GetProductsAsDRecordSet(const Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                                     int32_t i_lPageSize, const std::string& i_sFields,
                                                     const std::string& i_sSortFields, const std::string& i_sKeyFields,
                                                     const std::string& i_sWhereClause)
{
    try {
        // A page size of 0 means 10; any other value, including a negative one, is passed through
        // unchanged.
        int32_t pageSize = i_lPageSize == 0 ? 10 : i_lPageSize;
        // The statement is built and checked before anything is opened, so refused input raises
        // before a connection is used.
        std::string sql = productListStatement(i_sFields, i_sWhereClause);

        // An empty sort list is not checked; a key list is checked only when it holds more than
        // blanks.
        if (!i_sSortFields.empty())
            checkProductColumns(i_sSortFields, true, false, "sort fields");
        if (!platform::Trim(i_sKeyFields).empty())  // the recordset reports a missing key itself
            checkProductColumns(i_sKeyFields, false, false, "key fields");
        // When i_oPage holds a non-null object, the connection string passed is empty; otherwise
        // it is the catalog connection string.
        auto recordset = OpenPagedList(i_oPage, i_sPersistedStateInfo, Variant(pageSize), i_sSortFields, sql,
                                       i_sKeyFields, i_oPage.isObject() && i_oPage.asObject() ? std::string()
                                                                                                : ProductCatalogConnectionString());
        support::MTS_SetComplete();
        return recordset;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetProductsAsDRecordSet");
        throw;
    }
}

}  // namespace pellion
