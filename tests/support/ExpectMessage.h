// Checks that an operation raises an Exception with an exact message (and
// the file it concerns).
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

// The same, and the exception concerns fileName (its FileName).
inline ::testing::AssertionResult RaisesMessage(const std::function<void()>& operation,
                                                const std::string& message,
                                                const std::string& fileName) {
    std::string concerned;
    ::testing::AssertionResult raised = RaisesMessage(
        [&] {
            try {
                operation();
            } catch (const Exception& e) {
                concerned = e.FileName;
                throw;
            }
        },
        message);
    if (!raised || concerned == fileName) return raised;
    return ::testing::AssertionFailure()
           << "concerning \"" << concerned << "\", not \"" << fileName << "\"";
}

} // namespace kivo::test
