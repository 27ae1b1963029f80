#include "platform/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace kivo {

namespace {

// Closes and removes the temporary file unless it was handed over.
class TTempFile {
public:
    explicit TTempFile(std::string pattern) : FPath(std::move(pattern)) {
        FHandle = mkstemp(FPath.data());
    }
    ~TTempFile() {
        if (FHandle >= 0) close(FHandle);
        if (!FKept) unlink(FPath.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    int Handle() const { return FHandle; }
    const std::string& Path() const { return FPath; }
    // Closes the handle; false when the close reported a failed write.
    bool Close() {
        const int handle = FHandle;
        FHandle = -1;
        return close(handle) == 0;
    }
    void Keep() { FKept = true; }

private:
    std::string FPath;
    int FHandle = -1;
    bool FKept = false;
};

std::string Reason() {
    return std::strerror(errno);
}

// The folder part of path ("." when it has none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether name is a temporary file of a file whose name ends with ext:
// "<stem><ext>." and six letters or digits, as mkstemp makes them.
bool IsTemporaryOf(const std::string& name, const std::string& ext) {
    constexpr size_t kSuffix = 7; // ".XXXXXX"
    if (name.size() < ext.size() + kSuffix + 1) return false;
    const size_t dot = name.size() - kSuffix;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return name.compare(dot - ext.size(), ext.size(), ext) == 0;
}

template <class TError>
[[noreturn]] void Fail(const std::string& verb, const std::string& path,
                       const std::string& reason) {
    TError error("Cannot " + verb + " file \"" + path + "\". " + reason);
    error.FileName = path;
    throw error;
}

} // namespace

void RemoveStaleTemporaryFiles(const std::string& path) {
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    if (ext.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (!IsTemporaryOf(found, ext)) continue;
        const std::string full = folder + "/" + found;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(full.c_str());
    }
    closedir(dir);
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    TTempFile temp(path + ".XXXXXX");
    if (temp.Handle() < 0) Fail<EFCreateError>("create", path, Reason());
    // A file-size limit would otherwise end the process with SIGXFSZ
    // instead of failing the write.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = write(temp.Handle(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    const std::string reason = ok ? std::string() : Reason();
    sigaction(SIGXFSZ, &previous, nullptr);
    if (!ok) Fail<EWriteError>("write", path, reason);
    // The new file keeps the permissions a file made in the usual way gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temp.Handle(), 0666 & ~mask);
    if (fsync(temp.Handle()) != 0 || !temp.Close()) Fail<EWriteError>("write", path, Reason());
    if (std::rename(temp.Path().c_str(), path.c_str()) != 0)
        Fail<EFCreateError>("create", path, Reason());
    temp.Keep();
    // The rename itself reaches the disk with the folder. A folder that
    // cannot be opened for it (no read permission) is left to the system, as
    // is one on a file system that cannot flush folders (EINVAL).
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const bool flushed = fsync(folder) == 0 || errno == EINVAL;
    const std::string why = flushed ? std::string() : Reason();
    close(folder);
    if (!flushed) Fail<EWriteError>("write", path, why);
}

} // namespace kivo
