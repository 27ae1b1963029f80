// Checks that an operation raises an Exception with an exact message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Exceptions.h"

namespace kivo::test {

inline ::testing::AssertionResult RaisesMessage(const std::function<void()>& operation,
                                                const std::string& message) {
    try {
        operation();
    } catch (const Exception& e) {
        if (e.Message == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "raised \"" << e.Message << "\", not \"" << message << "\"";
    }
    return ::testing::AssertionFailure() << "raised nothing, expected \"" << message << "\"";
}

} // namespace kivo::test
