// The message of the exception a call raises, for tables of failing cases.
#pragma once

#include <exception>
#include <string>

namespace kivo::test {

// The message of the E that f raises, or "<no error>"; an exception of
// another class passes through and fails the test.
template <class E = std::exception, class F>
std::string ErrorText(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace kivo::test
