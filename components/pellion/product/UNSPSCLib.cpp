// UNSPSCLib: classification-driven category links.
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/UNSPSCLib.h"

#include <map>
#include <set>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Ids in the order the rows came, each once.
struct IdSet {
    // First-seen order, used when the ids are listed or joined.
    std::vector<int32_t> order;
    // Lookup side of the same ids; both fields hold the same ids once each.
    std::set<int32_t> members;
    void add(int32_t id)
    {
        // insert reports true only for an id not seen yet, so a duplicate row adds nothing to the
        // order.
        if (members.insert(id).second)
            order.push_back(id);
    }
    bool has(int32_t id) const { return members.count(id) != 0; }
    bool empty() const { return order.empty(); }
};

// Opens a connection of its own, walks a read-only recordset and calls row for each record, then
// closes both. Any failure, including one thrown by row, votes abort and is raised under the given
// method name.
template <class F>
void eachRow(const std::string& sql, const char* method, F&& row)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(CatalogConnectionString(), false));
        auto rs = support::Sql_GetReadonlyRecordset(sql, cn.get());
        for (; !rs->AtEOF(); rs->MoveNext())
            row(*rs);
        rs->Close();
        cn.close();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(method);
        throw;
    }
}

// Runs one statement on a fresh connection; it has no handler, so a failure reaches the caller's
// catch, which votes abort.
void categoryExecuteAlone(const std::string& sql)
{
    ScopedConnection cn(OpenCatalogConnection(CatalogConnectionString(), false));
    cn->Execute(sql);
    cn.close();
}

// Comma-separated list for an IN clause, e.g. {3, 7, 9} gives "3,7,9"; no ids give "".
std::string joined(const std::vector<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// Collects the categories whose code is the full code or one of its even-length prefixes. For
// "43112" the prefixes are N'43', N'4311' and N'43112' (n=6 is cut to the length 5, which ends the
// loop); for "4311" they are N'43' and N'4311'; a one-character code gives just itself. An empty
// code returns no categories without a query.
IdSet categoriesOfCode(const std::string& code)
{
    IdSet categories;
    if (code.empty())
        return categories;
    std::string prefixes;
    for (size_t n = 2;; n += 2) {
        size_t len = std::min(n, code.size());
        prefixes += (prefixes.empty() ? "N'" : ",N'") + support::Gen_SqlQuote(code.substr(0, len)) + "'";
        if (len == code.size())
            break;
    }
    eachRow("SELECT CATEGORYID FROM PRODUCTCATEGORY WHERE UNSPSCCODE IN (" + prefixes + ")",
            "Pellion.UNSPSCLib.GetProductCategoriesForUNSPSCCode",
            [&](Recordset& rs) { categories.add(platform::CLng(field(rs, "CATEGORYID"))); });
    return categories;
}

// The categories the product is linked to now; used so that no existing link is inserted twice.
IdSet categoriesOfProduct(int32_t productId)
{
    IdSet categories;
    eachRow("SELECT CATEGORYID FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=" + std::to_string(productId),
            "Pellion.UNSPSCLib.GetProductCategoriesForProduct",
            [&](Recordset& rs) { categories.add(platform::CLng(field(rs, "CATEGORYID"))); });
    return categories;
}

// Highest sequence per category among the existing links. A category with no link gets no entry,
// so highest[c] at the insert default-constructs 0 and the link is numbered 1. The caller only
// passes a non-empty list, so the IN clause is never empty.
std::map<int32_t, int32_t> maxSequences(const std::vector<int32_t>& categories)
{
    std::map<int32_t, int32_t> highest;
    eachRow("SELECT CATEGORYID, MAX(SEQUENCE) AS SEQUENCE FROM PRODUCTSBYCATEGORY GROUP BY CATEGORYID HAVING CATEGORYID IN (" +
                joined(categories) + ")",
            "Pellion.UNSPSCLib.GetMaxSequenceNrsForProductCategories", [&](Recordset& rs) {
                // Links without numbers count as none, so the new link is numbered 1.
                const Variant& sequence = field(rs, "SEQUENCE");
                highest[platform::CLng(field(rs, "CATEGORYID"))] = sequence.isNull() ? 0 : platform::CLng(sequence);
            });
    return highest;
}

// Products whose code starts with the category's code, the counterpart of the prefix rule in
// categoriesOfCode; an empty code matches no product and runs no query.
IdSet productsOfCode(const std::string& code)
{
    IdSet products;
    if (code.empty())
        return products;
    eachRow("SELECT PRODUCTID FROM PRODUCT WHERE UNSPSCCODE LIKE N'" + support::Gen_SqlQuote(code) + "%'",
            "Pellion.UNSPSCLib.GetProductsForUNSPSCCode",
            [&](Recordset& rs) { products.add(platform::CLng(field(rs, "PRODUCTID"))); });
    return products;
}

// Besides the linked products, returns through highest the largest non-null sequence in the
// category, reset to 0 first so that a category without numbered links starts at 0.
IdSet productsOfCategory(int32_t categoryId, int32_t& highest)
{
    IdSet products;
    highest = 0;
    eachRow("SELECT PRODUCTID, SEQUENCE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID=" + std::to_string(categoryId),
            "Pellion.UNSPSCLib.GetProductsForProductCategory", [&](Recordset& rs) {
                products.add(platform::CLng(field(rs, "PRODUCTID")));
                const Variant& sequence = field(rs, "SEQUENCE");
                if (!sequence.isNull())
                    highest = std::max(highest, platform::CLng(sequence));
            });
    return products;
}

}  // namespace

// Unlinks the categories that only the old code covered and links those that only the new code
// covers and the product lacks. Example: old "4311", new "4312": the "43" category is in both sets
// and stays; the "4311" one is unlinked and the "4312" one is linked.
void UpdateProductLinksForUNSPSCCode(int32_t productId, const std::string& oldCode, const std::string& newCode,
                                     bool newProduct)
{
    try {
        if (oldCode == newCode)
            return;
        IdSet oldCategories = categoriesOfCode(oldCode);
        IdSet newCategories = categoriesOfCode(newCode);
        // A new product has no links yet, so the query is skipped.
        IdSet current = newProduct ? IdSet{} : categoriesOfProduct(productId);
        std::vector<int32_t> unlink, link;
        for (int32_t c : oldCategories.order)
            if (!newCategories.has(c))
                unlink.push_back(c);
        for (int32_t c : newCategories.order)
            if (!oldCategories.has(c) && !current.has(c))
                link.push_back(c);
        if (!unlink.empty())
            categoryExecuteAlone("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID=" + std::to_string(productId) +
                         " AND CATEGORYID IN (" + joined(unlink) + ")");
        if (link.empty())
            return;
        // Highest sequences are read once before any insert. Each category occurs only once in
        // link, so every new link gets its own category's maximum plus 1.
        auto highest = maxSequences(link);
        for (int32_t c : link)
            categoryExecuteAlone("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (" +
                         std::to_string(productId) + ", " + std::to_string(c) + ", " + std::to_string(highest[c] + 1) + ")");
    } catch (...) {
        // A failure inside eachRow has already voted and raised; this handler votes abort again
        // and raises under the outer operation's name.
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.UNSPSCLib.UpdateProductLinksForUNSPSCCode");
        throw;
    }
}

void UpdateProductCategoryLinksForUNSPSCCode(int32_t categoryId, const std::string& oldCode,
                                             const std::string& newCode, bool newCategory)
{
    try {
        if (oldCode == newCode)
            return;
        IdSet oldProducts = productsOfCode(oldCode);
        IdSet newProducts = productsOfCode(newCode);
        int32_t counter = 0;
        // counter starts at the category's highest existing sequence (0 for a new category), so
        // new links continue it: with a highest value of 4 and two new products, they get 5 and 6.
        IdSet current = newCategory ? IdSet{} : productsOfCategory(categoryId, counter);
        std::vector<int32_t> unlink, link;
        for (int32_t p : oldProducts.order)
            if (!newProducts.has(p))
                unlink.push_back(p);
        for (int32_t p : newProducts.order)
            if (!oldProducts.has(p) && !current.has(p))
                link.push_back(p);
        if (!unlink.empty())
            categoryExecuteAlone("DELETE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID=" + std::to_string(categoryId) +
                         " AND PRODUCTID IN (" + joined(unlink) + ")");
        for (int32_t p : link)
            categoryExecuteAlone("INSERT INTO PRODUCTSBYCATEGORY (PRODUCTID, CATEGORYID, SEQUENCE) VALUES (" + std::to_string(p) +
                         ", " + std::to_string(categoryId) + ", " + std::to_string(++counter) + ")");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.UNSPSCLib.UpdateProductCategoryLinksForUNSPSCCode");
        throw;
    }
}

}  // namespace pellion
