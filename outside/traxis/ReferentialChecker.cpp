/*
 * Holds the reference table read once when the checker is built. For each key column that matches
 * a reference, it creates the owning component named in that reference and asks it a question.
 * CheckReferences asks parents whether a value exists. CheckDelete asks referring owners whether a
 * key is still used. NotifyDelete tells referring owners that a key is about to be deleted. Key
 * names and key values are paired by index.
 */
#include "outside/traxis/ReferentialChecker.h"

#include "platform/automation/AsciiText.h"

#include <strings.h>

#include "outside/traxis/IniStore.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/ObjectContext.h"
#include "platform/win/Settings.h"

namespace traxis {

using namespace platform;

namespace {

ClassRegistration referentialCheckerRegistration{ClassInfo{"Traxis.ReferentialChecker", "{B9C5E91D-7184-4F36-B97C-8AF8B40FC35D}",
                                         TransactionAttribute::Supported, ThreadingModel::Both,
                                         [] { return std::make_shared<ReferentialChecker>(); }}};


ObjectPtr create(const std::string& progId)
{
    // Inside an object context the component is created through that context, and otherwise
    // directly.
    if (auto* ctx = context::GetObjectContext())
        return ctx->CreateInstance(progId);
    return CreateObject(progId);
}

// Empty, Null and "" all count as blank.
bool isBlank(const Variant& v) { return v.isEmpty() || v.isNull() || (v.isString() && v.asString().empty()); }

bool ask(const std::string& progId, const char* member, const std::string& origin, const std::string& column,
         const Variant& value)
{
    // A new component is created for every question asked. It receives the origin plus one-element
    // arrays holding the column and the value, and its answer is converted with CBool.
    ObjectPtr component = create(progId);
    Variant args[] = {Variant(origin), Variant(SafeArray::vector({Variant(column)})), Variant(SafeArray::vector({value}))};
    return CBool(component->invoke(member, args));
}

std::pair<std::string, std::string> splitColumn(const std::string& qualified)
{
    // The split is at the first dot, so "ORDER.LINE.ID" gives ("ORDER", "LINE.ID"). A name without
    // a dot gives an empty column, which loadReferences rejects.
    auto dot = qualified.find('.');
    if (dot == std::string::npos)
        return {qualified, {}};
    return {qualified.substr(0, dot), qualified.substr(dot + 1)};
}

}  // namespace

// If loadReferences raises an error, so does the constructor, and no checker is made.
ReferentialChecker::ReferentialChecker() : m_references(loadReferences()) {}

std::vector<Reference> ReferentialChecker::loadReferences()
{
    auto file = win::installDirectory() / "config" / "references.ini";
    std::vector<Reference> references;
    IniStore store = IniStore::load(file);
    // Sections come back in the map's sorted order, and each one becomes one Reference. A missing
    // references.ini gives no references, so every check then returns true.
    for (const auto& [section, items] : store.sections()) {
        Reference r;
        std::tie(r.table, r.column) = splitColumn(section);
        // A missing References entry gives "", which leaves parentColumn empty and raises the
        // error below.
        std::tie(r.parentTable, r.parentColumn) = splitColumn(store.value(section, "References").value_or(""));
        // Owner and ParentOwner may be left empty, and an empty owner means that side of the
        // reference is never asked.
        r.owner = store.value(section, "Owner").value_or("");
        r.parentOwner = store.value(section, "ParentOwner").value_or("");
        if (r.column.empty() || r.parentColumn.empty())
            throw Error(err::E_FAIL, "Traxis.ReferentialChecker",
                        "The reference [" + section + "] in " + file.string() + " needs TABLE.COLUMN on both sides.");
        references.push_back(std::move(r));
    }
    return references;
}

bool ReferentialChecker::CheckReferences(const std::string& origin, const std::string& tableName,
                                         const SafeArray& keyNames, const SafeArray& keyValues)
{
    // keyValues is read at the same indices as keyNames, so both arrays must share bounds.
    for (int32_t i = keyNames.lbound(); i <= keyNames.ubound(); ++i) {
        std::string column = CStr(keyNames.at(i));
        const Variant& value = keyValues.at(i);
        // A blank key refers to nothing, so its parent is not asked.
        if (isBlank(value))
            continue;
        for (const auto& r : m_references)
            if (equalsNoCase(r.table, tableName) && equalsNoCase(r.column, column) && !r.parentOwner.empty() &&
                !ask(r.parentOwner, "Exists", origin, r.parentColumn, value))
                return false;
    }
    return true;
}

bool ReferentialChecker::CheckTableReferences(const std::string& tableName, const SafeArray& keyNames,
                                              const SafeArray& keyValues)
{
    // The table name also serves as the origin passed to the parents.
    return CheckReferences(tableName, tableName, keyNames, keyValues);
}

bool ReferentialChecker::CheckDelete(const std::string& origin, const std::string& tableName, const SafeArray& keyNames,
                                     const SafeArray& keyValues)
{
    // Unlike CheckReferences, blank values are not skipped here. The first owner that reports the
    // key still in use refuses the delete.
    for (int32_t i = keyNames.lbound(); i <= keyNames.ubound(); ++i) {
        std::string column = CStr(keyNames.at(i));
        for (const auto& r : m_references)
            if (equalsNoCase(r.parentTable, tableName) && equalsNoCase(r.parentColumn, column) && !r.owner.empty() &&
                ask(r.owner, "Exists", origin, r.column, keyValues.at(i)))
                return false;
    }
    return true;
}

bool ReferentialChecker::NotifyDelete(const std::string& tableName, const SafeArray& keyNames,
                                      const SafeArray& keyValues)
{
    // Every matching owner is told even after one refuses, and the result reports whether all of
    // them agreed.
    bool allAgreed = true;
    for (int32_t i = keyNames.lbound(); i <= keyNames.ubound(); ++i) {
        std::string column = CStr(keyNames.at(i));
        for (const auto& r : m_references)
            if (equalsNoCase(r.parentTable, tableName) && equalsNoCase(r.parentColumn, column) && !r.owner.empty() &&
                !ask(r.owner, "BeforeDelete", tableName, r.column, keyValues.at(i)))
                allAgreed = false;
    }
    return allAgreed;
}

const DispatchTable& ReferentialChecker::dispatchTable() const
{
    using E = DispatchTable::Entry<ReferentialChecker>;
    static const DispatchTable t = DispatchTable::of<ReferentialChecker>({
        E{"CheckTableReferences", InvokeKind::Method, 3,
          [](ReferentialChecker& c, Args& a) {
              // The table name is read with CStr, while both arrays are fetched through required
              // and then asArray.
              return Variant(c.CheckTableReferences(CStr(a[0]), a.required(1).asArray(), a.required(2).asArray()));
          }},
        E{"NotifyDelete", InvokeKind::Method, 3,
          [](ReferentialChecker& c, Args& a) {
              return Variant(c.NotifyDelete(CStr(a[0]), a.required(1).asArray(), a.required(2).asArray()));
          }},
        E{"CheckReferences", InvokeKind::Method, 4,
          [](ReferentialChecker& c, Args& a) {
              return Variant(
                  c.CheckReferences(CStr(a[0]), CStr(a[1]), a.required(2).asArray(), a.required(3).asArray()));
          }},
        E{"CheckDelete", InvokeKind::Method, 4,
          [](ReferentialChecker& c, Args& a) {
              return Variant(c.CheckDelete(CStr(a[0]), CStr(a[1]), a.required(2).asArray(), a.required(3).asArray()));
          }},
    });
    return t;
}

}  // namespace traxis
