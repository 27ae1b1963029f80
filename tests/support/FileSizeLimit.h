// A full disk for the tests: the process's file-size limit, set for a scope.
// SIGXFSZ is ignored meanwhile, so a write past the limit fails with EFBIG
// instead of ending the test program; that holds for the test runner's own
// output too when it goes to a regular file.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace kivo::test {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &FOldAction);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        sigaction(SIGXFSZ, &FOldAction, nullptr);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    struct sigaction FOldAction {};
};

} // namespace kivo::test
