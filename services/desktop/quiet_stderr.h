// Standard error closed for a while: the libraries SDL tries on its way to
// a display or a sound card say what they miss in lines of their own, and
// the user should see ours alone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace svc::desktop {

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
#ifdef _WIN32
        int null = ::open("NUL", O_WRONLY);
#else
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace svc::desktop
