#include "platform/Exceptions.h"

namespace kivo {

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

EAssertionFailed::EAssertionFailed(const std::string& module, int line)
    : Exception("Assertion failure (" + module + ", line " + std::to_string(line) + ")") {}

} // namespace kivo
