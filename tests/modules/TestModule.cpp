// A module like the player's own, for the tests of the module loader.
#include "modules/TestModule.h"

namespace {

int Add(int a, int b) {
    return a + b;
}

const kivo::test::TTestModuleTable Table = {&Add};

} // namespace

extern "C" __attribute__((visibility("default"))) const void*
kivo_test_module_table(uint32_t version, size_t size) {
    if (version != kivo::test::TestModuleVersion || size != sizeof(kivo::test::TTestModuleTable))
        return nullptr;
    return &Table;
}
