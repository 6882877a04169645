#include "platform/automation/Dictionary.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/automation/Collection.h"

using namespace platform;

namespace {

std::vector<std::string> texts(const SafeArray& a)
{
    std::vector<std::string> out;
    for (const auto& v : a.items())
        out.push_back(CStr(v));
    return out;
}

TEST(Dictionary, KeepsInsertionOrderThroughRemoveAndRename)
{
    auto d = Dictionary::create();
    d->Add(Variant("b"), Variant(1));
    d->Add(Variant("a"), Variant(2));
    d->Add(Variant("c"), Variant(3));
    d->Remove(Variant("a"));
    d->Add(Variant("a"), Variant(4));
    d->Key(Variant("b"), Variant("B2"));
    EXPECT_EQ(texts(d->Keys()), (std::vector<std::string>{"B2", "c", "a"}));
    EXPECT_EQ(texts(d->Items()), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(d->Keys().lbound(), 0);
    EXPECT_EQ(d->Count(), 3);
    EXPECT_EQ(CStr(d->Item(Variant("c"))), "3");
    d->RemoveAll();
    EXPECT_EQ(d->Count(), 0);
    EXPECT_EQ(d->Keys().ubound(), -1);
}

TEST(Dictionary, ReadingAnAbsentKeyAddsItAsEmpty)
{
    auto d = Dictionary::create();
    EXPECT_EQ(d->find(Variant("x")), nullptr);
    EXPECT_FALSE(d->Exists(Variant("x")));
    EXPECT_TRUE(d->Item(Variant("x")).isEmpty());
    EXPECT_TRUE(d->Exists(Variant("x")));
    EXPECT_EQ(d->Count(), 1);
}

TEST(Dictionary, Errors)
{
    auto d = Dictionary::create();
    d->Add(Variant("k"), Variant(1));
    d->Add(Variant("j"), Variant(2));
    EXPECT_EQ(raisedNumber([&] { d->Add(Variant("k"), Variant(2)); }), err::KeyAlreadyAssociated);
    EXPECT_EQ(raisedNumber([&] { d->Remove(Variant("nope")); }), err::ElementNotFound);
    EXPECT_EQ(raisedNumber([&] { d->Key(Variant("nope"), Variant("x")); }), err::ElementNotFound);
    EXPECT_EQ(raisedNumber([&] { d->Key(Variant("k"), Variant("j")); }), err::KeyAlreadyAssociated);
    EXPECT_EQ(raisedNumber([&] { d->setCompareMode(CompareMode::Text); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([&] { d->Add(Variant(SafeArray()), Variant(1)); }), err::TypeMismatch);
}

TEST(Dictionary, KeyKindsAndCompareModes)
{
    auto d = Dictionary::create();
    d->Add(Variant(1), Variant("number"));
    d->Add(Variant("1"), Variant("text"));
    EXPECT_EQ(raisedNumber([&] { d->Add(Variant(1.0), Variant("again")); }), err::KeyAlreadyAssociated);
    EXPECT_EQ(CStr(d->Item(Variant(int16_t{1}))), "number");
    d->Add(Variant("Key"), Variant(1));
    EXPECT_FALSE(d->Exists(Variant("KEY")));

    auto t = Dictionary::create(CompareMode::Text);
    t->Add(Variant("Straße"), Variant(1));
    EXPECT_TRUE(t->Exists(Variant("STRAßE")));
    t->Add(Variant("Äpfel"), Variant(2));
    EXPECT_EQ(raisedNumber([&] { t->Add(Variant("äPFEL"), Variant(3)); }), err::KeyAlreadyAssociated);
    t->Key(Variant("äpfel"), Variant("ÄPFEL"));  // same key in another case: renamed in place
    EXPECT_EQ(texts(t->Keys()), (std::vector<std::string>{"Straße", "ÄPFEL"}));

    auto o = Dictionary::create();
    auto inner = Collection::create();
    o->Add(Variant(inner), Variant("first"));
    EXPECT_TRUE(o->Exists(Variant(inner)));
    EXPECT_FALSE(o->Exists(Variant(Collection::create())));
}

TEST(Dictionary, LateBoundByName)
{
    auto d = Dictionary::create();
    ObjectPtr o = d;
    o->put("CompareMode", Variant(1));
    o->call("Add", "Key", 5);
    Variant setArgs[] = {Variant("other"), Variant(6)};
    o->invoke("Item", InvokeKind::PropertyPut, setArgs);
    EXPECT_EQ(CLng(o->call("item", "KEY")), 5);
    EXPECT_TRUE(o->call("Exists", "OTHER").asBool());
    EXPECT_EQ(CLng(o->get("Count")), 2);
    EXPECT_EQ(CLng(o->get("CompareMode")), 1);
    // The default member answers a call without a name.
    Variant key[] = {Variant("other")};
    EXPECT_EQ(CLng(o->invokeDispid(0, InvokeKind::Method, key)), 6);
    Variant rename[] = {Variant("other"), Variant("third")};
    o->invoke("Key", InvokeKind::PropertyPut, rename);
    EXPECT_EQ(texts(o->call("Keys").asArray()), (std::vector<std::string>{"Key", "third"}));
    EXPECT_EQ(texts(o->call("Items").asArray()), (std::vector<std::string>{"5", "6"}));
    o->call("Remove", "key");
    o->call("RemoveAll");
    EXPECT_EQ(CLng(o->get("Count")), 0);
    EXPECT_EQ(raisedNumber([&] { o->call("Add", "only one"); }), err::DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(raisedNumber([&] { o->call("Nope"); }), err::PropertyOrMethodNotSupported);
}

TEST(Collection, OneBasedWithOptionalKeys)
{
    auto c = Collection::create();
    c->Add(Variant("a"));
    c->Add(Variant("b"), Variant("KeyB"));
    c->Add(Variant("first"), Variant("k0"), Variant(1));
    c->Add(Variant("after b"), Variant::missing(), Variant::missing(), Variant("keyb"));
    std::vector<std::string> got;
    for (int i = 1; i <= c->Count(); ++i)
        got.push_back(CStr(c->Item(Variant(i))));
    EXPECT_EQ(got, (std::vector<std::string>{"first", "a", "b", "after b"}));
    EXPECT_EQ(CStr(c->Item(Variant("KEYB"))), "b");
    EXPECT_EQ(CStr(c->Item(Variant(2.6))), "b");  // indexes round as CLng does
    c->Remove(Variant("k0"));
    c->Remove(Variant(1));
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(CStr(c->Item(Variant(1))), "b");
}

TEST(Collection, Errors)
{
    auto c = Collection::create();
    c->Add(Variant(1), Variant("k"));
    EXPECT_EQ(raisedNumber([&] { c->Add(Variant(2), Variant("K")); }), err::KeyAlreadyAssociated);
    EXPECT_EQ(raisedNumber([&] { c->Item(Variant(0)); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([&] { c->Item(Variant(2)); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([&] { c->Item(Variant("absent")); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([&] { c->Remove(Variant(5)); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([&] { c->Add(Variant(3), Variant::missing(), Variant(1), Variant(1)); }),
              err::InvalidProcedureCall);
    EXPECT_EQ(c->Count(), 1);
}

TEST(Collection, LateBoundByName)
{
    ObjectPtr o = Collection::create();
    o->call("Add", "x", "kx");
    Variant args[] = {Variant("y"), Variant::missing(), Variant("kx")};
    o->invoke("Add", InvokeKind::Method, args);
    EXPECT_EQ(CLng(o->get("Count")), 2);
    EXPECT_EQ(CStr(o->call("Item", 1)), "y");
    Variant key[] = {Variant("KX")};
    EXPECT_EQ(CStr(o->invokeDispid(0, InvokeKind::PropertyGet, key)), "x");
    o->call("Remove", 1);
    EXPECT_EQ(CLng(o->get("Count")), 1);
}

}  // namespace
