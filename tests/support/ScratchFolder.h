// A folder of its own for a test's scratch files, removed with its content
// when the object goes, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo::test {

class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder's native path, ending with '/'.
    const std::string& Path() const { return FPath; }
    // Path() + relative; creates the folders on the way.
    std::string File(const std::string& relative) const;
    // Writes bytes to Path() + relative (folders created) and returns the path.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string MakeFolder(const std::string& relative) const;

private:
    std::string FPath;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);
// Runs a shell command and returns what it writes to its standard output;
// raises std::runtime_error when it fails.
std::vector<uint8_t> CommandOutput(const std::string& command);
// Quotes text for the shell.
std::string ShellQuote(const std::string& text);

} // namespace kivo::test
