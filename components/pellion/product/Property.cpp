// Property: property definitions and enumeration values.
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Property.h"

#include <limits>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PagedList.h"
#include "components/support/ColumnNames.h"
#include "components/pellion/PellionErrors.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Utilities.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Each Property method opens a fresh catalog connection through this helper, passing true as the
// second argument; the PropertyGroup code passes false to the same opener.
std::shared_ptr<Connection> openConnection() { return OpenCatalogConnection(CatalogConnectionString(), true); }

// Runs one statement on a connection of its own; the rows it changed.
int32_t propertyExecuteAlone(const std::string& sql)
{
    // The statement runs on a connection of its own and does not share the recordset connections
    // of the calling method, so each call commits or fails on its own connection.
    ScopedConnection cn(openConnection());
    int32_t affected = 0;
    // Execute writes the number of rows the statement touched into affected, which callers use to
    // tell whether a target row existed.
    cn->Execute(sql, &affected);
    cn.close();
    return affected;
}

// Asks the referential checker's CheckDelete whether a row may go. It passes the component name,
// the table, and one-element arrays holding the key column name and its value, then converts the
// reply to bool.
bool checkerAllowsDelete(const char* table, const char* keyName, int32_t key)
{
    auto checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
    Variant args[] = {Variant("Pellion"), Variant(table), Variant(platform::SafeArray::vector({Variant(keyName)})),
                      Variant(platform::SafeArray::vector({Variant(key)}))};
    return platform::CBool(checker->invoke("CheckDelete", args));
}

}  // namespace

bool Property::Delete(int32_t iPropertyId)
{
    try {
        // A refusal is not an error: it votes abort and returns false without raising.
        if (!checkerAllowsDelete("PROPERTY", "PROPERTYID", iPropertyId)) {
            support::MTS_SetAbort();
            return false;
        }
        std::string id = std::to_string(iPropertyId);
        // Dependent rows go first (enumeration values, then group memberships), and the property
        // row goes last.
        propertyExecuteAlone("DELETE FROM propertyenum WHERE propertyid = " + id);
        propertyExecuteAlone("DELETE FROM propsbypropgroup WHERE propertyid = " + id);
        // Only the last delete's row count is checked. Zero rows means the ID was unknown, so
        // ePropertyNotFound is thrown and the catch block turns it into an abort vote and a raised
        // error.
        if (propertyExecuteAlone("DELETE FROM property WHERE propertyid = " + id) == 0)
            throw platform::Error(perr::ePropertyNotFound, "Pellion.Property.Delete", "Property not present");
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        // Err_Raise tags the failure with the operation name, and the bare throw then rethrows the
        // caught exception to the caller.
        support::Err_Raise("Pellion.Property.Delete");
        throw;
    }
}

void Property::DeleteUserProperties(const std::string&)
{
    // Both retired entry points ignore their argument and always raise, as the [[noreturn]]
    // declarations require.
    raiseRetired("Pellion.Property.DeleteUserProperties", Variant("DeleteUserProperties is deprecated - don't use"));
}

void Property::DeleteOfficeProperties(const std::string&)
{
    raiseRetired("Pellion.Property.DeleteOfficeProperties", Variant("DeleteOfficeProperties is deprecated - don't use"));
}

int16_t Property::Insert20(const Variant& iFields, const Variant& iValues)
{
    std::shared_ptr<Recordset> rs;
    try {
        // fields and values are parallel arrays, and the loop below walks the bounds of fields
        // only, so values must cover every index that fields uses.
        const platform::SafeArray& fields = arrayOf(iFields);
        const platform::SafeArray& values = arrayOf(iValues);
        ScopedConnection cn(openConnection());
        rs = Recordset::create();
        // The WHERE 0=1 query returns no rows; it only supplies the column layout. Keyset cursor
        // and optimistic locking let AddNew and Update write the new row.
        rs->Open(Variant("SELECT * FROM PROPERTY WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i)
            rs->GetFields()->Item(std::string_view(platform::CStr(fields.at(i))))->setValue(values.at(i));
        rs->Update();
        // After Update the PROPERTYID field holds the key the database assigned.
        int32_t key = platform::CLng(rs->GetFields()->Item(std::string_view("PROPERTYID"))->Value());
        closeQuietly(rs);
        // The return type is 16-bit. A key of 1234 is returned unchanged, while 40000 is above
        // 32767, so that row is deleted on the same connection and Overflow is raised.
        if (key < std::numeric_limits<int16_t>::min() || key > std::numeric_limits<int16_t>::max()) {
            // The caller could never name this row: take it out again rather than leave it.
            cn->Execute("DELETE FROM PROPERTY WHERE PROPERTYID = " + std::to_string(key));
            throw platform::Error(platform::err::Overflow, "Pellion",
                                  "Overflow: the new property's key " + std::to_string(key) +
                                      " does not fit a 16-bit integer; the property was not added");
        }
        cn.close();
        support::MTS_SetComplete();
        return static_cast<int16_t>(key);
    } catch (...) {
        // The recordset is closed again here because the failure may come before or after the
        // close on the success path.
        closeQuietly(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.Insert");
        throw;
    }
}

int16_t Property::Insert(const std::string& iPropertyName, int16_t iDataType)
{
    // Delegates to Insert20 with three columns and EXTERNAL set to false. DEFAULTVALUE is not
    // written, so it is left to the table.
    return Insert20(Variant(platform::SafeArray::vector({Variant("PROPERTYNAME"), Variant("DATATYPE"), Variant("EXTERNAL")})),
                    Variant(platform::SafeArray::vector({Variant(iPropertyName), Variant(iDataType), Variant(false)})));
}

// Unlike Insert20, this sets all four data columns itself and returns the full 32-bit key with no
// range check.
int32_t Property::Insert21(const std::string& iPropertyName, int16_t iDataType, const std::string& iDefaultValue,
                           bool iExternal)
{
    std::shared_ptr<Recordset> rs;
    try {
        ScopedConnection cn(openConnection());
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PROPERTY WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("PROPERTYNAME"))->setValue(Variant(iPropertyName));
        rs->GetFields()->Item(std::string_view("DATATYPE"))->setValue(Variant(iDataType));
        rs->GetFields()->Item(std::string_view("DEFAULTVALUE"))->setValue(Variant(iDefaultValue));
        rs->GetFields()->Item(std::string_view("EXTERNAL"))->setValue(Variant(iExternal));
        rs->Update();
        int32_t key = platform::CLng(rs->GetFields()->Item(std::string_view("PROPERTYID"))->Value());
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
        return key;
    } catch (...) {
        support::MTS_SetAbort();
        closeQuietly(rs);
        support::Err_Raise("Pellion.Property.Insert21");
        throw;
    }
}

// This private helper runs on its own connection and casts no success vote, so the vote of the
// calling method stands.
void Property::DeleteEnums(int32_t propertyId)
{
    try {
        propertyExecuteAlone("DELETE FROM propertyenum WHERE propertyid=" + std::to_string(propertyId));
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.DeleteEnums");
        throw;
    }
}

bool Property::Update20(int32_t iPropertyId, const Variant& iFields, const Variant& iValues)
{
    std::shared_ptr<Recordset> rs;
    try {
        const platform::SafeArray& fields = arrayOf(iFields);
        const platform::SafeArray& values = arrayOf(iValues);
        ScopedConnection cn(openConnection());
        rs = Recordset::create();
        // The row is opened with a static cursor by its numeric ID. An empty result means the ID
        // is unknown and raises ePropertyNotFound.
        rs->Open(Variant("SELECT * FROM PROPERTY WHERE PROPERTYID=" + std::to_string(iPropertyId)), Variant(cn.get()),
                 adOpenStatic, adLockOptimistic);
        if (rs->AtEOF())
            throw platform::Error(perr::ePropertyNotFound, "Pellion.Property.Update", "Property not present");
        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i) {
            std::string name = platform::CStr(fields.at(i));
            // Only the exact spelling PROPERTYID is skipped; any other casing is passed to the
            // field lookup like any other column.
            if (name == "PROPERTYID")
                continue;
            rs->GetFields()->Item(std::string_view(name))->setValue(values.at(i));
            // For example, a DATATYPE of 1 removes the enumeration values, while 3
            // (ENUMPROPERTYTYPE) keeps them. The removal runs at once on a separate connection,
            // before rs->Update writes the row.
            if (name == "DATATYPE" && platform::CInt(values.at(i)) != ENUMPROPERTYTYPE)
                DeleteEnums(iPropertyId);
        }
        rs->Update();
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        closeQuietly(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.Update");
        throw;
    }
}

Variant Property::Update(int32_t iPropertyId, const std::string& iPropertyName, int16_t iDataType)
{
    // Wraps Update20 for the two common columns and returns its bool inside a Variant.
    return Variant(Update20(iPropertyId, Variant(platform::SafeArray::vector({Variant("PROPERTYNAME"), Variant("DATATYPE")})),
                            Variant(platform::SafeArray::vector({Variant(iPropertyName), Variant(iDataType)}))));
}

platform::ObjectPtr Property::GetPropertyData(const Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                              int32_t i_iPageSize, const Variant& i_alPropertyIDs,
                                              const std::string& i_sSortTableFieldNames)
{
    try {
        std::string sql = "SELECT * FROM PROPERTY";
        // The ID-list condition is added only when a list was passed; otherwise every property row
        // is selected.
        if (!i_alPropertyIDs.isMissing())
            sql = AppendCondition(sql, IdListCondition("PROPERTYID", i_alPropertyIDs));
        // A non-empty sort list is checked against the five PROPERTY columns before it reaches the
        // paged-list SQL.
        if (!i_sSortTableFieldNames.empty())
            support::CheckColumnList(i_sSortTableFieldNames, "PROPERTY",
                            {"PROPERTYID", "PROPERTYNAME", "DATATYPE", "DEFAULTVALUE", "EXTERNAL"}, true, false,
                            "Pellion.Property", "sort fields");
        // withPage is true only for a non-null page object. In that case an empty connection
        // string is passed to OpenPagedList; otherwise the catalog connection string is passed.
        bool withPage = i_oPage.isObject() && i_oPage.asObject();
        // This method casts no transaction vote on success, only raising on failure.
        return OpenPagedList(i_oPage, i_sPersistedStateInfo, Variant(i_iPageSize), i_sSortTableFieldNames, sql,
                             "PROPERTYID", withPage ? std::string() : CatalogConnectionString());
    } catch (...) {
        support::Err_Raise("Pellion.Property.GetPropertyData");
        throw;
    }
}

int16_t Property::getDataType(int32_t i_lPropertyID)
{
    try {
        ScopedConnection cn(openConnection());
        // Reads the single DATATYPE column and converts it with CInt. An unknown ID raises
        // ePropertyNotFound and names the ID in the message.
        auto rs = cn->Execute("SELECT DATATYPE FROM PROPERTY WHERE PROPERTYID=" + std::to_string(i_lPropertyID));
        if (rs->AtEOF())
            throw platform::Error(perr::ePropertyNotFound, "Pellion.Property.getDataType",
                                  "Property " + std::to_string(i_lPropertyID) + " not present");
        int16_t type = platform::CInt(rs->GetFields()->Item(std::string_view("DATATYPE"))->Value());
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return type;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.getDataType");
        throw;
    }
}

std::string Property::GetPropertyName(int32_t i_lPropertyID)
{
    try {
        ScopedConnection cn(openConnection());
        // Same pattern as getDataType, but it returns the PROPERTYNAME text.
        auto rs = cn->Execute("SELECT PROPERTYNAME FROM PROPERTY WHERE PROPERTYID=" + std::to_string(i_lPropertyID));
        if (rs->AtEOF())
            throw platform::Error(perr::ePropertyNotFound, "Pellion.Property.GetPropertyName",
                                  "Property " + std::to_string(i_lPropertyID) + " not present");
        std::string name = platform::CStr(rs->GetFields()->Item(std::string_view("PROPERTYNAME"))->Value());
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return name;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.GetPropertyName");
        throw;
    }
}

int32_t Property::GetPropertyIDFromName(const std::string& i_sPropertyName)
{
    try {
        support::Utilities encoder;
        ScopedConnection cn(openConnection());
        // The name goes through SQLEncodeStrForWHERE before it is placed in the WHERE clause, and
        // is not pasted in raw.
        auto rs = cn->Execute("SELECT PROPERTYID FROM PROPERTY WHERE PROPERTYNAME=" +
                              encoder.SQLEncodeStrForWHERE(i_sPropertyName));
        // No match yields 0. If several rows share the name, the first row returned decides the
        // ID.
        int32_t id = rs->AtEOF() ? 0 : platform::CLng(rs->GetFields()->Item(std::string_view("PROPERTYID"))->Value());
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return id;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.GetPropertyIDFromName");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Property::getPropertyEnums(int32_t iPropertyId)
{
    try {
        // The disconnected recordset is read row by row; each SEQUENCEID is converted to text and
        // used as the dictionary key, with VALUE as its text.
        auto rs = support::Sql_GetDisconnectedRecordset(
            "SELECT SEQUENCEID, VALUE FROM PROPERTYENUM WHERE PROPERTYID=" + std::to_string(iPropertyId),
            CatalogConnectionString(), true);
        auto values = platform::Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext())
            values->Add(Variant(platform::CStr(rs->GetFields()->Item(std::string_view("SEQUENCEID"))->Value())),
                        Variant(platform::CStr(rs->GetFields()->Item(std::string_view("VALUE"))->Value())));
        rs->Close();
        support::MTS_SetComplete();
        return values;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.getPropertyEnums");
        throw;
    }
}

// The origin argument is ignored. The scan stops at the first key whose name is PROPERTYID in any
// casing, and if no such key is found the result is false.
bool Property::Exists(const std::string&, const Variant& iKeys, const Variant& iValues)
{
    try {
        const platform::SafeArray& keys = arrayOf(iKeys);
        const platform::SafeArray& values = arrayOf(iValues);
        bool found = false;
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i) {
            std::string name = platform::CStr(keys.at(i));
            if (platform::UCase(name) != "PROPERTYID")
                continue;
            // The key's value reaches SQL only as a number.
            found = support::Sql_RecordExists("SELECT * FROM PROPERTY WHERE " + name + "=" +
                                                  std::to_string(platform::CLng(values.at(i))),
                                              CatalogConnectionString(), true);
            break;
        }
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Property.Exists");
        throw;
    }
}

// Ignores its arguments, always allows the delete and votes complete.
bool Property::BeforeDelete(const std::string&, const Variant&, const Variant&)
{
    support::MTS_SetComplete();
    return true;
}

const platform::DispatchTable& Property::dispatchTable() const
{
    using platform::Args;
    using platform::CBool;
    using platform::CInt;
    using platform::CLng;
    using platform::CStr;
    using E = platform::DispatchTable::Entry<Property>;
    using R = Property;
    const auto M = platform::InvokeKind::Method;
    // The table is a function-local static, so it is built once on the first call and shared by
    // every Property instance. Each entry gives the name, the kind, the argument count and a
    // lambda that converts the arguments.
    static const platform::DispatchTable table = platform::DispatchTable::of<Property>({
        E{"Delete", M, 1, [](R& r, Args& a) { return Variant(r.Delete(CLng(a.required(0)))); }},
        E{"DeleteUserProperties", M, 1, [](R& r, Args& a) -> Variant { r.DeleteUserProperties(CStr(a[0])); }},
        E{"DeleteOfficeProperties", M, 1, [](R& r, Args& a) -> Variant { r.DeleteOfficeProperties(CStr(a[0])); }},
        E{"Insert20", M, 2, [](R& r, Args& a) { return Variant(r.Insert20(a.required(0), a.required(1))); }},
        E{"Insert", M, 2, [](R& r, Args& a) { return Variant(r.Insert(CStr(a.required(0)), CInt(a.required(1)))); }},
        E{"Update20", M, 3, [](R& r, Args& a) {
              return Variant(r.Update20(CLng(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"Update", M, 3, [](R& r, Args& a) {
              return r.Update(CLng(a.required(0)), CStr(a.required(1)), CInt(a.required(2)));
          }},
        E{"GetPropertyData", M, 5, [](R& r, Args& a) {
              // The page object and ID list are passed through as a[0] and a[3], and a missing
              // sort list becomes an empty string, matching the header's defaults.
              return Variant(r.GetPropertyData(a[0], CStr(a.required(1)), CLng(a.required(2)), a[3],
                                               a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"getDataType", M, 1, [](R& r, Args& a) { return Variant(r.getDataType(CLng(a.required(0)))); }},
        E{"GetPropertyName", M, 1, [](R& r, Args& a) { return Variant(r.GetPropertyName(CLng(a.required(0)))); }},
        E{"GetPropertyIDFromName", M, 1, [](R& r, Args& a) { return Variant(r.GetPropertyIDFromName(CStr(a.required(0)))); }},
        E{"getPropertyEnums", M, 1, [](R& r, Args& a) { return Variant(r.getPropertyEnums(CLng(a.required(0)))); }},
        E{"Insert21", M, 4, [](R& r, Args& a) {
              return Variant(r.Insert21(CStr(a.required(0)), CInt(a.required(1)), CStr(a.required(2)), CBool(a.required(3))));
          }},
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args& a) { return Variant(r.Exists(CStr(a.required(0)), a.required(1), a.required(2))); }},
        E{"BeforeDelete", M, 3, [](R& r, Args& a) {
              return Variant(r.BeforeDelete(CStr(a.required(0)), a.required(1), a.required(2)));
          }},
    });
    return table;
}

}  // namespace pellion
