/*
 * Builds the message texts that carry a number and turns a caught exception of whatever type into
 * the text and file name to show.
 */
#include "platform/Exceptions.h"

#include <new>

namespace kivo {

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

EAssertionFailed::EAssertionFailed(const std::string& module, int line)
    : Exception("Assertion failure (" + module + ", line " + std::to_string(line) + ")") {}

// Rethrows the error to learn its type, so error must hold an exception. Exception is caught
// before its base std::exception; the other way round its FileName would be lost.
TFailureText DescribeFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return {"Insufficient memory.", {}};
    } catch (const Exception& e) {
        return {e.Message, e.FileName};
    } catch (const std::exception& e) {
        return {e.what(), {}};
    } catch (...) {
        return {"Unknown exception", {}};
    }
}

} // namespace kivo
