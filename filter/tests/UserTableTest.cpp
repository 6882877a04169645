// UserTable: the cache in front of the registered users, on one thread.
#include "filter/UserTable.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "filter/BucketHash.h"
#include "filter/RegisteredUserTable.h"

using namespace gatewick;

namespace {

UserRecord user(const std::string& guid, const std::string& account = "acct")
{
    UserRecord r;
    setField(r.GUID, guid);
    setField(r.NTaccount, account);
    setField(r.UserName, "name of " + guid);
    return r;
}

std::string guid(int i)
{
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", i);
    return text;
}

}  // namespace

TEST(UserTable, StoreRegistersAndLookupCaches)
{
    UserTable table;
    table.Store(user("A", "first"));
    EXPECT_EQ(table.cachedCount(), 0u);  // stored, not yet used
    EXPECT_EQ(table.registeredCount(), 1u);
    EXPECT_EQ(table.GetTimeStamp("A"), 0);

    auto found = table.Lookup("A");
    ASSERT_TRUE(found);
    EXPECT_EQ(fieldText(found->NTaccount), "first");
    EXPECT_EQ(table.cachedCount(), 1u);
    EXPECT_NEAR(static_cast<double>(table.GetTimeStamp("A")), static_cast<double>(std::time(nullptr)), 2.0);

    // Storing a registered user overwrites the registered record and the cached copy.
    table.Store(user("A", "second"));
    EXPECT_EQ(fieldText(table.Lookup("A")->NTaccount), "second");
    EXPECT_EQ(table.registeredCount(), 1u);

    EXPECT_FALSE(table.Lookup("a"));  // keys differ by letter case
    EXPECT_FALSE(table.Lookup("B"));
    EXPECT_EQ(table.checkConsistency(), "");
}

TEST(UserTable, LeastRecentlyUsedGivesWayAndComesBack)
{
    UserTable table;
    const int n = static_cast<int>(UserTable::capacity) + 1;
    for (int i = 0; i < n; ++i)
        table.Store(user(guid(i)));
    for (int i = 0; i < n - 1; ++i)
        ASSERT_TRUE(table.Lookup(guid(i)));
    EXPECT_EQ(table.cachedCount(), UserTable::capacity);

    // Using user 0 again and reading user 1's time stamp (not a use) leaves user 1 the
    // least recently used, so the next new user pushes out user 1.
    ASSERT_TRUE(table.Lookup(guid(0)));
    EXPECT_NE(table.GetTimeStamp(guid(1)), 0);
    ASSERT_TRUE(table.Lookup(guid(n - 1)));
    EXPECT_EQ(table.cachedCount(), UserTable::capacity);
    EXPECT_EQ(table.GetTimeStamp(guid(1)), 0);  // evicted
    EXPECT_NE(table.GetTimeStamp(guid(0)), 0);

    // Evicted users stay registered and return on their next request.
    ASSERT_TRUE(table.Lookup(guid(1)));
    EXPECT_NE(table.GetTimeStamp(guid(1)), 0);
    EXPECT_EQ(table.registeredCount(), static_cast<size_t>(n));
    EXPECT_EQ(table.checkConsistency(), "");
}

TEST(UserTable, RemoveLogsOutCachedAndEvictedUsers)
{
    UserTable table;
    const int n = static_cast<int>(UserTable::capacity) + 2;
    for (int i = 0; i < n; ++i) {
        table.Store(user(guid(i)));
        ASSERT_TRUE(table.Lookup(guid(i)));
    }
    ASSERT_EQ(table.GetTimeStamp(guid(0)), 0);  // pushed out of the cache

    table.Remove(guid(0));          // evicted: the registered table is cleaned too
    table.Remove(guid(n - 1));      // cached
    table.Remove("never stored");   // nothing
    EXPECT_FALSE(table.Lookup(guid(0)));
    EXPECT_FALSE(table.Lookup(guid(n - 1)));
    EXPECT_EQ(table.GetTimeStamp(guid(n - 1)), 0);
    EXPECT_EQ(table.registeredCount(), static_cast<size_t>(n - 2));
    EXPECT_EQ(table.checkConsistency(), "");
}

TEST(UserTable, KeysInOneBucketAndOverlongKeys)
{
    // Find keys that share a bucket; both must be found and the chain stay sorted.
    std::string first = "K0";
    std::vector<std::string> same;
    for (int i = 1; same.size() < 3; ++i) {
        std::string k = "K" + std::to_string(i);
        if (bucketOf(std::string_view(k)) == bucketOf(std::string_view(first)))
            same.push_back(k);
    }
    UserTable table;
    for (const auto& k : {same[2], first, same[0], same[1]}) {
        table.Store(user(k));
        ASSERT_TRUE(table.Lookup(k)) << k;
    }
    for (const auto& k : {first, same[0], same[1], same[2]})
        EXPECT_EQ(fieldText(table.Lookup(k)->GUID), k);
    EXPECT_EQ(table.checkConsistency(), "");

    // A key longer than a GUID field never matches, not even by its first 39 bytes.
    std::string long40(40, 'x');
    table.Store(user(long40));  // stored under its first 39 bytes
    EXPECT_TRUE(table.Lookup(long40.substr(0, 39)));
    EXPECT_FALSE(table.Lookup(long40));
    table.Remove(long40);
    EXPECT_TRUE(table.Lookup(long40.substr(0, 39)));
}

TEST(RegisteredUserTable, AddingAKnownGuidChangesNothing)
{
    RegisteredUserTable table;
    table.Add(user("G", "original"));
    table.Add(user("G", "intruder"));
    UserRecord r;
    setField(r.GUID, "G");
    ASSERT_TRUE(table.Get(r));
    EXPECT_EQ(fieldText(r.NTaccount), "original");
    EXPECT_EQ(table.count(), 1u);

    table.Replace(user("H", "nobody"));  // not registered: nothing
    table.Remove(user("H"));
    EXPECT_EQ(table.count(), 1u);
    table.Remove(user("G"));
    EXPECT_FALSE(table.Get(r));
}

TEST(UserRecord, FieldsAreCutAtCharacterBoundaries)
{
    UserRecord r;
    setField(r.UserName, std::string(40, 'n'));
    EXPECT_EQ(fieldText(r.UserName), std::string(31, 'n'));
    setField(r.Account, std::string(200, 'a'));
    EXPECT_EQ(fieldText(r.Account), std::string(127, 'a'));
    // 30 ASCII bytes and a two-byte letter would need 32 bytes: the letter goes whole.
    setField(r.NTaccount, std::string(30, 'x') + "\xC3\xA4");
    EXPECT_EQ(fieldText(r.NTaccount), std::string(30, 'x'));
    setField(r.NTaccount, "short");
    EXPECT_EQ(fieldText(r.NTaccount), "short");  // the rest of the field is cleared
}
