// Corvane.TermsAndConditions, late bound on a real common database: the code lists and
// records of the seven term tables, the writers with their error numbers by kind, codes
// holding quotes, and column names that are no columns of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CurrencyDatabase.h"
#include "components/corvane/tests/TestValues.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace corvanetest;

namespace {

class Terms : public CurrencyDatabase {
protected:
    ObjectPtr terms = CreateObject("Corvane.TermsAndConditions");
};

INSTANTIATE_TEST_SUITE_P(Providers, Terms, portalix::test::bothProviders, portalix::test::providerName);

// A dictionary as "key=value;..." in its order, Null as "null".
std::string entries(const Variant& dictionary)
{
    std::string text;
    const auto d = dictionary.as<Dictionary>();
    for (const auto& e : d->entries())
        text += (text.empty() ? "" : ";") + CStr(e.key) + "=" + (e.item.isNull() ? std::string("null") : CStr(e.item));
    return text;
}

Variant fields(std::vector<std::pair<const char*, Variant>> items)
{
    auto d = Dictionary::create();
    for (auto& [name, value] : items)
        d->Add(Variant(name), value);
    return Variant(d);
}

}  // namespace

TEST_P(Terms, CodeListsAndRecords)
{
    EXPECT_EQ(entries(terms->call("getAllTermsAndConditions", 2)), "BANK=null;CARD=Credit card");
    EXPECT_EQ(entries(terms->call("getAllTermsAndConditions", 6)), "");

    EXPECT_EQ(entries(terms->call("getTermsAndConditions", 1, "n30", 1)), "PAYMENTTERMCODE=N30;DESCRIPTION=30 days net");
    EXPECT_EQ(entries(terms->call("getTermsAndConditions", 1, "N30", 2, list({Variant("description")}))),
              "DESCRIPTION=30 days net;PAYMENTTERMCODE=N30");
    EXPECT_EQ(entries(terms->call("getTermsAndConditions", 1, "N30", 2)), "PAYMENTTERMCODE=N30;DESCRIPTION=30 days net");
    EXPECT_EQ(entries(terms->call("getTermsAndConditions", 3, "NONE", 1)), "");

    // The code column named again gives two fields of one name; the record refuses the second.
    EXPECT_NE(raised([&] { terms->call("getTermsAndConditions", 1, "N30", 2, list({Variant("PAYMENTTERMCODE")})); }).number(), 0);
    Error head = raised([&] { terms->call("getTermsAndConditions", 1, "N30", 3); });
    EXPECT_NE(head.number(), 0);
    EXPECT_NE(head.description().find("Corvane.TermsAndConditions.getTermsAndConditions"), std::string::npos);
    EXPECT_NE(raised([&] { terms->call("getAllTermsAndConditions", 8); }).number(), 0);

    // Names that are no columns of the table never reach the statement.
    for (const char* name : {"NOPE", "DESCRIPTION FROM PAYMENTTERM --", "1"}) {
        SCOPED_TRACE(name);
        Error e = raised([&] { terms->call("getTermsAndConditions", 1, "N30", 2, list({Variant(name)})); });
        EXPECT_EQ(e.number(), err::InvalidProcedureCall);
        EXPECT_NE(e.description().find("is not a column of the PAYMENTTERM table"), std::string::npos);
    }
}

TEST_P(Terms, WritersOfEveryKind)
{
    struct Kind {
        int32_t type;
        const char* table;
        int32_t alreadyExists, notExists;
        const char* alreadyText;
        const char* notText;
    } kinds[] = {
        {1, "PAYMENTTERM", 1, 8, "Payment term already exists", "The Payment term does not exist"},
        {2, "PAYMENTMETHOD", 2, 9, "Payment method already exists", "The Payment method does not exist"},
        {3, "DELIVERYTERM", 4, 10, "Delivery term already exists", "The Delivery term does not exist"},
        {4, "DELIVERYMETHOD", 5, 11, "Delivery method already exists", "The Delivery method does not exist"},
        {5, "PACKAGINGTERM", 3, 12, "Packaging term already exists", "The Packaging term does not exist"},
        {6, "WARRANTYTERM", 6, 13, "Warranty term already exists", "The Warranty term does not exist"},
        {7, "PENALTYTERM", 7, 14, "Penalty term already exists", "The Penalty term does not exist"},
    };
    const char* code = "O'Neil";  // a quote in the code, doubled in every literal
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.table);
        const std::string stored = std::string("SELECT * FROM ") + k.table + " WHERE DESCRIPTION LIKE N'%Neil%'";
        EXPECT_FALSE(terms->call("IsTermorConditionPresent", code, k.type).asBool());
        terms->call("InsertTermsAndConditions", k.type, code, fields({{"DESCRIPTION", Variant("Neil's term")}}));
        EXPECT_TRUE(terms->call("IsTermorConditionPresent", code, k.type).asBool());
        EXPECT_EQ(rows(stored), "O'Neil,Neil's term");

        Error again = raised([&] { terms->call("InsertTermsAndConditions", k.type, code, fields({})); });
        EXPECT_EQ(again.number(), k.alreadyExists);
        EXPECT_NE(again.description().find(k.alreadyText), std::string::npos);
        EXPECT_NE(again.description().find("Corvane.TermsAndConditions.InsertTermsAndConditions"), std::string::npos);

        terms->call("UpdateTermsAndConditions", k.type, code, fields({{"DESCRIPTION", Variant("Neil's new term")}}));
        EXPECT_EQ(rows(stored), "O'Neil,Neil's new term");
        terms->call("DeleteTermsAndConditions", k.type, code);
        EXPECT_EQ(rows(stored), "");

        for (const char* writer : {"UpdateTermsAndConditions", "DeleteTermsAndConditions"}) {
            Error absent = raised([&] {
                if (std::string_view(writer) == "DeleteTermsAndConditions")
                    terms->call(writer, k.type, code);
                else
                    terms->call(writer, k.type, code, fields({{"DESCRIPTION", Variant("x")}}));
            });
            EXPECT_EQ(absent.number(), k.notExists) << writer;
            EXPECT_NE(absent.description().find(k.notText), std::string::npos) << writer;
        }
    }
}

TEST_P(Terms, RefusedFieldsAndKinds)
{
    const std::string before = rows("SELECT * FROM DELIVERYTERM ORDER BY 1");
    // The code is written first: a field of the code column is a second entry of one name.
    EXPECT_NE(raised([&] {
                  terms->call("InsertTermsAndConditions", 3, "EXW", fields({{"DELIVERYTERMCODE", Variant("EXW")}}));
              }).number(),
              0);
    for (const char* column : {"NOPE", "DESCRIPTION) VALUES (N'x'); --"}) {
        SCOPED_TRACE(column);
        Error insert = raised([&] { terms->call("InsertTermsAndConditions", 3, "EXW", fields({{column, Variant("x")}})); });
        EXPECT_EQ(insert.number(), err::InvalidProcedureCall);
        Error update = raised([&] { terms->call("UpdateTermsAndConditions", 3, "DAP", fields({{column, Variant("x")}})); });
        EXPECT_EQ(update.number(), err::InvalidProcedureCall);
    }
    EXPECT_EQ(rows("SELECT * FROM DELIVERYTERM ORDER BY 1"), before);

    // A kind outside 1 to 7 has no table: the existence check refuses its arguments.
    for (int32_t kind : {0, 8}) {
        Error present = raised([&] { terms->call("IsTermorConditionPresent", "N30", kind); });
        EXPECT_EQ(present.number(), -1);
        EXPECT_NE(present.description().find("Invalid Arguments"), std::string::npos);
        EXPECT_NE(present.description().find("Corvane.TermsandConditions.IsTermorConditionPresent"), std::string::npos);
        EXPECT_EQ(raised([&] { terms->call("DeleteTermsAndConditions", kind, "N30"); }).number(), -1);
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM PAYMENTTERM"), "1");
}
