#include "platform/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

} // namespace

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    TTempFile temp(path + ".XXXXXX");
    if (temp.Handle() < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + Reason());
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
    if (!ok) throw EWriteError("Cannot write file \"" + path + "\". " + reason);
    // The new file keeps the permissions a file made in the usual way gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temp.Handle(), 0666 & ~mask);
    if (fsync(temp.Handle()) != 0 || !temp.Close())
        throw EWriteError("Cannot write file \"" + path + "\". " + Reason());
    if (std::rename(temp.Path().c_str(), path.c_str()) != 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + Reason());
    temp.Keep();
}

} // namespace kivo
