// The exception classes shared by the whole player. Every failure the player
// reports is an exception carrying a message text; EAbort is the silent one.
#pragma once

#include <exception>
#include <string>

namespace kivo {

// Base of every exception of the player: a message text (bytes, Shift-JIS).
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
    // The file the failure concerns (its path), where there is one; the
    // message text stays as it is, error reports add this.
    std::string FileName;
};

// Runs load; an exception of the player that passes it gets fileName as the
// file it concerns, unless it names one already.
template <class TLoad> decltype(auto) ConcerningFile(const std::string& fileName, TLoad&& load) {
    try {
        return load();
    } catch (Exception& e) {
        if (e.FileName.empty()) e.FileName = fileName;
        throw;
    }
}

// A silent abort: unwinds like any other exception but shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

// The run time's out-of-memory error.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A system resource (a timer, a handle) could not be had.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Stream failures.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
    explicit EReadError(std::string message) : EStreamError(std::move(message)) {}
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
    explicit EWriteError(std::string message) : EStreamError(std::move(message)) {}
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A list indexed outside its items: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    explicit EListError(int index);
};

// An internal check that failed: "Assertion failure", the module and the line.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& module, int line);
};

// What an error box says of a failure: its message text and the file it
// concerns (an allocation failure is "Insufficient memory.").
struct TFailureText {
    std::string Text;
    std::string FileName;
};
TFailureText DescribeFailure(const std::exception_ptr& error);

// Raises EAssertionFailed when the condition is false.
inline void Assert(bool condition, const char* module, int line) {
    if (!condition) throw EAssertionFailed(module, line);
}

} // namespace kivo
