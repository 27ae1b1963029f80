// The table of the test module (TestModule.cpp) that the tests of the
// module loader load (platform/PlayerModule.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::test {

struct TTestModuleTable {
    int (*Add)(int a, int b);
};

inline constexpr uint32_t TestModuleVersion = 7;
inline constexpr const char* TestModuleFile = "libkivo_test_module.so";
inline constexpr const char* TestModuleEntry = "kivo_test_module_table";

} // namespace kivo::test
