// Checks that an operation raises an Exception with an exact message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "support/Errors.h"

namespace kivo::test {

inline ::testing::AssertionResult RaisesMessage(const std::function<void()>& operation,
                                                const std::string& message) {
    const std::string raised = ErrorText<Exception>(operation);
    if (raised == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << raised << "\", not \"" << message << "\"";
}

} // namespace kivo::test
