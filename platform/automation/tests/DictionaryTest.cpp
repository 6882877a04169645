#include "platform/automation/Dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "TestSupport.h"
#include "platform/automation/Collection.h"
#include "testing/LeastCpuTime.h"

using namespace platform;

namespace {

std::vector<std::string> texts(const SafeArray& a)
{
    std::vector<std::string> out;
    for (const auto& v : a.items())
        out.push_back(CStr(v));
    return out;
}

// Sixteen times the work should take about sixteen times as long, a little more once the
// tables outgrow the caches; a cost that grows with the size of the whole makes it 256.
constexpr double linearBound = 64.0;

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

TEST(Dictionary, OrderAndLookUpsHoldThroughManyRemoves)
{
    auto d = Dictionary::create(CompareMode::Text);
    for (int32_t i = 0; i < 100; ++i)
        d->Add(Variant("k" + std::to_string(i)), Variant(i));
    for (int32_t i = 0; i < 100; i += 3)
        d->Remove(Variant("K" + std::to_string(i)));
    d->Add(Variant("k0"), Variant(100));
    std::vector<std::string> expected;
    for (int32_t i = 0; i < 100; ++i)
        if (i % 3 != 0)
            expected.push_back("k" + std::to_string(i));
    expected.push_back("k0");
    EXPECT_EQ(texts(d->Keys()), expected);
    EXPECT_EQ(d->Count(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(CLng(d->Item(Variant("K98"))), 98);
    EXPECT_FALSE(d->Exists(Variant("k99")));
    ASSERT_EQ(d->entries().size(), expected.size());
    EXPECT_EQ(CStr(d->entries().back().key), "k0");
    for (int32_t i = 1; i < 100; i += 3)
        d->Remove(Variant("k" + std::to_string(i)));
    EXPECT_EQ(CStr(d->Keys().at(0)), "k2");
    EXPECT_EQ(CLng(d->Items().at(d->Count() - 1)), 100);
    EXPECT_EQ(raisedNumber([&] { d->Remove(Variant("k1")); }), err::ElementNotFound);
}

TEST(Dictionary, RemoveTakesTimeIndependentOfTheSize)
{
    // Removing a tenth of the keys: 20,000 of 200,000 took minutes when every Remove
    // renumbered the whole index.
    auto removeATenth = [](int32_t n) {
        return portalix::test::leastCpuSeconds([n] {
            auto d = Dictionary::create();
            for (int32_t i = 0; i < n; ++i)
                d->Add(Variant(i), Variant(i));
            for (int32_t i = 0; i < n; i += 10)
                d->Remove(Variant(i));
        });
    };
    double small = removeATenth(4000), large = removeATenth(64000);
    EXPECT_LT(large / small, linearBound) << small << " s against " << large << " s";
}

TEST(Dictionary, KeysChosenToCollideInTheStandardHashCostNoMore)
{
    // Texts whose canonical form ("s" and the text) falls into one bucket of a standard
    // hash table of the same size, as someone who knows the fixed hash function finds them.
    constexpr int32_t n = 3000;
    std::unordered_map<std::string, int32_t> probe;
    for (int32_t i = 0; i < n; ++i)
        probe.emplace(std::to_string(i), i);
    const size_t buckets = probe.bucket_count();
    std::vector<std::string> colliding, plain;
    std::mt19937_64 random(7);
    while (colliding.size() < n) {
        std::string key = std::to_string(random());
        if (std::hash<std::string>{}("s" + key) % buckets == 0)
            colliding.push_back(key);
        else if (plain.size() < n)
            plain.push_back(key);
    }
    auto lookUps = [](const std::vector<std::string>& keys) {
        auto d = Dictionary::create();
        for (const auto& k : keys)
            d->Add(Variant(k), Variant(1));
        return portalix::test::leastCpuSeconds([&] {
            for (int round = 0; round < 5; ++round)
                for (const auto& k : keys)
                    ASSERT_TRUE(d->Exists(Variant(k)));
        });
    };
    double usual = lookUps(plain), chosen = lookUps(colliding);
    EXPECT_LT(chosen / usual, 5.0) << usual << " s against " << chosen << " s";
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

TEST(Collection, KeepsItsOrderThroughAddsAndRemovesAnywhere)
{
    // The collection against a plain vector of (item, key) over a fixed random sequence of
    // appends, inserts before and after, removes by index and by key, and reads.
    auto c = Collection::create();
    std::vector<std::pair<int32_t, std::string>> model;
    std::mt19937 random(11);
    int32_t next = 0;
    for (int step = 0; step < 3000; ++step) {
        int what = static_cast<int>(random() % 10);
        int32_t count = static_cast<int32_t>(model.size());
        if (what < 5 || count == 0) {
            std::string key = next % 3 == 0 ? std::string() : "Key" + std::to_string(next);
            Variant keyArg = key.empty() ? Variant::missing() : Variant(key);
            if (what == 0 && count > 0) {
                int32_t before = static_cast<int32_t>(random() % static_cast<unsigned>(count)) + 1;
                c->Add(Variant(next), keyArg, Variant(before));
                model.insert(model.begin() + (before - 1), {next, key});
            } else if (what == 1 && count > 0) {
                int32_t after = static_cast<int32_t>(random() % static_cast<unsigned>(count)) + 1;
                c->Add(Variant(next), keyArg, Variant::missing(), Variant(after));
                model.insert(model.begin() + after, {next, key});
            } else {
                c->Add(Variant(next), keyArg);
                model.push_back({next, key});
            }
            ++next;
        } else if (what < 8) {
            int32_t at = static_cast<int32_t>(random() % static_cast<unsigned>(count));
            if (what == 5 && !model[static_cast<size_t>(at)].second.empty())
                c->Remove(Variant(model[static_cast<size_t>(at)].second));
            else
                c->Remove(Variant(at + 1));
            model.erase(model.begin() + at);
        } else {
            int32_t at = static_cast<int32_t>(random() % static_cast<unsigned>(count));
            const auto& [item, key] = model[static_cast<size_t>(at)];
            ASSERT_EQ(CLng(c->Item(Variant(at + 1))), item) << "step " << step;
            if (!key.empty()) {
                ASSERT_EQ(CLng(c->Item(Variant(key))), item) << "step " << step;
            }
        }
        ASSERT_EQ(c->Count(), static_cast<int32_t>(model.size())) << "step " << step;
    }
    ASSERT_EQ(c->entries().size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(CLng(c->entries()[i].item), model[i].first);
        EXPECT_EQ(c->entries()[i].key.value_or(""), model[i].second);
    }
}

TEST(Collection, KeyedAddsAndRemovesTakeTimeIndependentOfTheSize)
{
    // 50,000 keyed adds took seconds when every add compared its key with all others.
    auto keyed = [](int32_t n) {
        return portalix::test::leastCpuSeconds([n] {
            auto c = Collection::create();
            for (int32_t i = 0; i < n; ++i)
                c->Add(Variant(i), Variant("key" + std::to_string(i)));
            for (int32_t i = 0; i < n; i += 10)
                c->Remove(Variant("KEY" + std::to_string(i)));
            for (int32_t i = 1; i < n / 2; i += 10)
                c->Item(Variant(i));
        });
    };
    double small = keyed(2000), large = keyed(32000);
    EXPECT_LT(large / small, linearBound) << small << " s against " << large << " s";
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
