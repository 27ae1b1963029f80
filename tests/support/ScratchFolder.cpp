/*
 * Makes a uniquely named directory and resolves relative names by plain concatenation onto its
 * path. Text and byte writes share one binary writer, which runs after the parent folders are
 * made. The file helpers raise std::runtime_error on failure, while RunCommand reports it through
 * its result.
 */
#include "support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

namespace kivo::test {

TScratchFolder::TScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or relative TMPDIR falls back to /tmp, so FPath stays absolute.
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/kivo-test-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    FPath = pattern + "/";
}

TScratchFolder::~TScratchFolder() {
    // With ec, a failed removal is not thrown out of the destructor, which would end the program.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string TScratchFolder::File(const std::string& relative) const {
    const std::string path = FPath + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

std::string TScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
    return Write(relative, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string TScratchFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::string path = File(relative);
    WriteFileBytes(path, bytes);
    return path;
}

std::string TScratchFolder::MakeFolder(const std::string& relative) const {
    const std::string path = FPath + relative;
    std::filesystem::create_directories(path);
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // Gives -1 when the shell was ended by a signal or could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> CommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.insert(out.end(), buf, buf + n);
    // The status is known only once the pipe is closed, so a failing command's output is dropped.
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + command);
    return out;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Single quotes allow no escapes inside, so a quote closes the string, adds an escaped
        // quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

} // namespace kivo::test
