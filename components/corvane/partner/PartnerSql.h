// The statement texts of BusinessPartner, built apart from running them so that their
// exact text can be checked. Ids arrive as numbers; texts are quoted (and, for LIKE,
// escaped) here, so no caller text reaches SQL as it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/support/General.h"

namespace corvane::partnersql {

inline std::string n(int32_t value) { return std::to_string(value); }
inline std::string quoted(std::string_view text) { return "N'" + support::Gen_SqlQuote(text) + "'"; }

inline std::string loadPartner(int32_t id)
{
    return "SELECT BP.*, CUST.CUSTOMERNAME, CUST.ORDERDISCOUNTPERC, CUST.CARRIERCODE FROM BUSINESSPARTNER BP "
           "LEFT OUTER JOIN CUSTOMER CUST ON BP.BUSINESSPARTNERID = CUST.BUSINESSPARTNERID WHERE "
           "BP.BUSINESSPARTNERID = " +
           n(id);
}

inline std::string customerRowExists(int32_t id)
{
    return "SELECT BUSINESSPARTNERID FROM CUSTOMER WHERE BUSINESSPARTNERID = " + n(id);
}

// `column` is one of the three back-end code columns, never caller text.
inline std::string partnerByCode(std::string_view column, std::string_view code)
{
    return "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE " + std::string(column) + " = " + quoted(code);
}

inline std::string partnerByBusinessId(std::string_view businessId)
{
    return "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BUSINESSID=" + quoted(businessId);
}

// Addresses.
inline std::string address(int32_t addressId)
{
    return "SELECT A.NAME1, A.NAME2, A.STREET1, A.STREET2, A.CITY1, A.CITY2, A.STATEPROVINCE, A.ZIPCODE, "
           "C.COUNTRYCODE, C.COUNTRYNAME, A.PHONE, A.FAX, A.SHORTDESCRIPTION FROM ADDRESS A, COUNTRY C WHERE "
           "A.COUNTRYCODE=C.COUNTRYCODE AND A.ADDRESSID = " +
           n(addressId);
}

inline std::string addressesOfPartner(int32_t partnerId)
{
    return "SELECT ADDRESSID, COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, ZIPCODE, "
           "PHONE, FAX, SHORTDESCRIPTION FROM ADDRESS WHERE ADDRESSID IN (SELECT ADDRESSID FROM "
           "BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = " +
           n(partnerId) + ")";
}

inline std::string namedAddress(int32_t addressId)
{
    return "SELECT NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, ZIPCODE, C.COUNTRYNAME, PHONE, FAX, "
           "SHORTDESCRIPTION FROM ADDRESS A, COUNTRY C WHERE A.ADDRESSID = " +
           n(addressId) + " AND A.COUNTRYCODE = C.COUNTRYCODE";
}

inline std::string addressLink(int32_t partnerId, int32_t addressId)
{
    return "SELECT ADDRESSID FROM BUSINESSPARTNERADDRESS WHERE BUSINESSPARTNERID = " + n(partnerId) +
           " AND ADDRESSID = " + n(addressId);
}

inline std::string insertAddressLink(int32_t partnerId, int32_t addressId)
{
    return "INSERT INTO BUSINESSPARTNERADDRESS (BUSINESSPARTNERID, ADDRESSID) VALUES (" + n(partnerId) + ", " +
           n(addressId) + ")";
}

// Searches by part of a name: the part matches only itself, anywhere in the name.
inline std::string likeAnywhere(std::string_view part) { return "N'%" + support::Gen_SqlLikeEscape(part) + "%'"; }

inline std::string customersByPartOfName(std::string_view part)
{
    return "SELECT BUSINESSPARTNERID, CUSTOMERNAME FROM CUSTOMER WHERE CUSTOMERNAME LIKE " + likeAnywhere(part);
}

inline std::string suppliersByPartOfName(std::string_view part)
{
    return "SELECT BP.BUSINESSPARTNERID, BP.NAME FROM BUSINESSPARTNER BP WHERE BISSUPPLIERCODE <> '' AND NAME LIKE " +
           likeAnywhere(part);
}

inline std::string partnersByPartOfName(std::string_view part)
{
    return "SELECT BP.BUSINESSPARTNERID, BP.NAME FROM BUSINESSPARTNER BP WHERE BP.NAME LIKE " + likeAnywhere(part);
}

inline std::string suppliersByCodeRange(std::string_view from, std::string_view to)
{
    std::string condition;
    if (!from.empty())
        condition = " WHERE BISSUPPLIERCODE >= " + quoted(from);
    if (!to.empty())
        condition += std::string(condition.empty() ? " WHERE" : " AND") + " BISSUPPLIERCODE <= " + quoted(to);
    return "SELECT BUSINESSPARTNERID, BISSUPPLIERCODE, NAME FROM BUSINESSPARTNER" + condition + " ORDER BY NAME";
}

inline std::string suppliersByNameRange(std::string_view from, std::string_view to)
{
    std::string sql = "SELECT BUSINESSPARTNERID, BISSUPPLIERCODE, NAME FROM BUSINESSPARTNER WHERE BISSUPPLIERCODE <> ''";
    if (!from.empty())
        sql += " AND NAME >= " + quoted(from);
    if (!to.empty())
        sql += " AND NAME <= " + quoted(to);
    return sql + " ORDER BY BISSUPPLIERCODE";
}

// "AND" or "WHERE" joined to the statement with the condition in parentheses.
inline std::string addCondition(const std::string& sql, const std::string& condition)
{
    return sql + " " + (sql.find("WHERE") != std::string::npos ? "AND" : "WHERE") + " (" + condition + ")";
}

// The statement of a paged partner list: `base` narrowed to the ids (an empty text for
// all), without one-time or internal partners when asked, and to customers only.
inline std::string pagedPartners(const std::string& base, const std::string& idList, bool skipOneTime,
                                 bool skipInternal, bool customersOnly = false)
{
    std::string sql = base;
    if (!idList.empty())
        sql = addCondition(sql, "BUSINESSPARTNERID IN (" + idList + ")");
    if (skipOneTime)
        sql = addCondition(sql, "NOT ISONETIMEBP = 1");
    if (skipInternal)
        sql = addCondition(sql, "NOT ISINTERNALBP = 1");
    if (customersOnly) {
        sql = addCondition(sql, "BISCUSTOMERCODE <> ''");
        sql = addCondition(sql, "NOT BISCUSTOMERCODE IS NULL");
    }
    return sql;
}

}  // namespace corvane::partnersql
