/*
 * Looks up embedded resources by name and type, once through FindResource, which reports a miss in
 * its Found flag, and once through LoadResource, which throws EResNotFound instead. Most checks
 * use the test program's own table; the last one uses the table from ProgramResources().
 */
#include "platform/Resources.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TestResources.h"

namespace kivo {
namespace {

TEST(Resources, FoundByNameAndTypeWithoutRegardToCase) {
    for (const char* name : {"HELLO", "hello", "HeLLo"}) {
        const TResourceData found = FindResource(TestResources(), name, "text");
        ASSERT_TRUE(found.Found) << name;
        EXPECT_EQ(std::string(found.Bytes.begin(), found.Bytes.end()), "Hello, resources.\n");
    }
    const std::span<const uint8_t> xyz = LoadResource(TestResources(), "TinyXyz", "Xyz");
    ASSERT_GT(xyz.size(), 8u);
    EXPECT_EQ(std::string(xyz.begin(), xyz.begin() + 4), "XYZ1");
}

TEST(Resources, AnEmptyResourceIsStillFound) {
    const TResourceData found = FindResource(TestResources(), "EMPTY", "TEXT");
    EXPECT_TRUE(found.Found);
    // Empty bytes alone do not mean a miss, so callers must test Found.
    EXPECT_TRUE(found.Bytes.empty());
}

TEST(Resources, MissingNameOrType) {
    struct Case {
        const char* name;
        const char* type;
    };
    // Names must match whole: "HELL" is only a prefix and "HELLO " has a trailing space. The
    // second case pairs an existing name with the wrong type.
    const Case cases[] = {{"NOPE", "TEXT"}, {"HELLO", "XYZ"}, {"HELL", "TEXT"}, {"", ""}, {"HELLO ", "TEXT"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(FindResource(TestResources(), c.name, c.type).Found) << c.name;
        try {
            LoadResource(TestResources(), c.name, c.type);
            ADD_FAILURE() << c.name;
        } catch (const EResNotFound& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Resource ") + c.name + " not found");
        }
    }
}

TEST(Resources, TheProgramHasItsOwnTable) {
    // Whatever the player ships, a name it does not have is not found.
    EXPECT_FALSE(FindResource(ProgramResources(), "NO SUCH RESOURCE", "TEXT").Found);
    // Both calls must refer to one and the same table.
    EXPECT_EQ(&ProgramResources(), &ProgramResources());
}

} // namespace
} // namespace kivo
