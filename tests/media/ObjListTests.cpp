/*
 * Checks that the list owns its items and rejects bad indices, by counting how many test objects
 * are alive.
 */
#include "media/ObjList.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace kivo {
namespace {

// Counts itself in and out through a reference to the test's counter, which must therefore outlive
// the list.
struct TCounted {
    explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
    ~TCounted() { --Alive; }
    int& Alive;
};

TEST(ObjectList, OwnsItsItemsAndFreesThemOnClearAndDestruction) {
    int alive = 0;
    {
        TObjectList<TCounted> list;
        // Add takes over ownership and returns the new item's index.
        EXPECT_EQ(list.Add(std::make_unique<TCounted>(alive)), 0);
        EXPECT_EQ(list.Add(std::make_unique<TCounted>(alive)), 1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(&list.Items(1).Alive, &alive);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(alive, 0);
        // Added after Clear, so that the end of the scope has an item left to free.
        list.Add(std::make_unique<TCounted>(alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST(ObjectList, AnIndexOutsideIsAListError) {
    int alive = 0;
    TObjectList<TCounted> list;
    list.Add(std::make_unique<TCounted>(alive));
    // With one item only index 0 is valid, so both the count itself and -1 must throw.
    EXPECT_THROW(list.Items(1), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    try {
        list.Items(7);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    }
}

} // namespace
} // namespace kivo
