// Output files opened one path step at a time: each folder with O_NOFOLLOW
// from the one before, the file itself with O_NOFOLLOW (and O_EXCL where a
// name must be new), so a planted symbolic link is refused wherever it is.
#include "files/safe_file.h"
#include "files/file_claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/quoting.h"
#include "kit/stop_signal.h"

namespace svc {

namespace {

// Whose the file `st` is, or empty when it is free. Character devices
// (/dev/null, a terminal) are free to share.
std::string claimed_by(const struct stat& st) {
    if (S_ISCHR(st.st_mode)) return {};
    return file_claims::owner(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

std::string reason_of(int error) { return std::strerror(error); }

// The folder that holds the last part of a path, opened with no link
// followed, or why it could not be.
struct Folder {
    // At -1 `error` says why; otherwise the caller owns the descriptor and must close it or hand
    // it on.
    int fd = -1;
    std::string name;  // the last part
    std::string error;
};

// Empty parts and "." are dropped, so "a//./b/" gives a and b. ".." is kept for the callers to
// judge.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string check_path(const std::string& path, bool inside) {
    if (path.empty()) return "the path is empty";
    // The system calls stop at a NUL, so they would open a shorter name than the one checked here.
    if (path.find('\0') != std::string::npos) return "the path holds a NUL byte";
    if (inside && path[0] == '/') return "the path leaves the working folder";
    // Whole parts are compared: "a..b" passes, while "a/../b" is refused although it would end
    // inside.
    if (inside)
        for (const std::string& part : parts_of(path))
            if (part == "..") return "the path leaves the working folder";
    return {};
}

// Why `name` in `dir` could not be opened: a symbolic link said as such.
std::string refusal(int dir, const std::string& name, const std::string& shown, int error) {
    struct stat st;
    // This serves the message only. The open has already failed, so a name that changes in between
    // can alter the wording but opens nothing.
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return trace_quoted(shown) + " is a symbolic link";
        if (error == ENXIO && S_ISFIFO(st.st_mode)) return trace_quoted(shown) + " is a FIFO with no reader";
    }
    return reason_of(error);
}

// Opens `dir`'s folder `part` without following a link; `make` creates it
// first when it is missing. Closes `dir`.
int step_into(int dir, const std::string& part, const std::string& shown, bool make, std::string& error) {
    // EEXIST is no failure yet: the openat() below decides whether what exists is a real folder.
    if (make && mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
        error = reason_of(errno);
        close(dir);
        return -1;
    }
    // O_PATH is enough, as the descriptor is only a starting point for further *at calls, and it
    // needs no read permission on the folder.
    int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The reason is taken before close(), which may change errno.
    if (next < 0) error = refusal(dir, part, shown, errno);
    close(dir);
    return next;
}

// Walks `folders` from `dir` (which it closes), `shown` naming `dir` in
// messages ("" for the working folder, else ending in '/').
int walk_folders(int dir, const std::vector<std::string>& folders, std::string shown, bool make, std::string& error) {
    for (const std::string& part : folders) {
        // `shown` grows with the walk, so a link at b in "a/b/c" is reported as "a/b".
        shown += part;
        dir = step_into(dir, part, shown, make, error);
        // step_into() has closed the previous folder already, so nothing is left to release.
        if (dir < 0) return -1;
        shown += '/';
    }
    return dir;
}

// Walks `folders` from the root (absolute) or the working folder.
int open_folders(const std::vector<std::string>& folders, bool absolute, bool make, std::string& error) {
    int dir = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = reason_of(errno);
        return -1;
    }
    return walk_folders(dir, folders, absolute ? "/" : "", make, error);
}

// The folder `path` as the system resolves it, links followed, made with
// its parents when missing.
int open_made_folder(const std::string& path, std::string& error) {
    // `path` must not be empty. For "/a/b" the loop tries to make /a and then /a/b. A plain file
    // at the end also gives EEXIST and is refused by O_DIRECTORY in the open below.
    std::string prefix = path[0] == '/' ? "/" : "";
    for (const std::string& part : parts_of(path)) {
        prefix += part;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            error = reason_of(errno);
            return -1;
        }
        prefix += '/';
    }
    int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) error = reason_of(errno);
    return dir;
}

std::string joined(const std::string& a, const std::string& b) {
    // With one side empty no slash is added; an empty base would otherwise turn a relative folder
    // into an absolute path.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

Folder folder_of(const std::string& path, bool inside) {
    Folder f;
    f.error = check_path(path, inside);
    if (!f.error.empty()) return f;
    std::vector<std::string> parts = parts_of(path);
    // parts_of() drops a trailing slash, so "snap/" has to be recognised from the path itself.
    if (parts.empty() || path.back() == '/' || parts.back() == "..") {
        f.error = "the path names a folder";
        return f;
    }
    f.name = parts.back();
    parts.pop_back();
    f.fd = open_folders(parts, path[0] == '/', false, f.error);
    return f;
}

}  // namespace

OutputFile::~OutputFile() {
    release();
    if (fd_ >= 0) {
        ::close(fd_);
        if (!kept_) discard();
    }
    if (dir_ >= 0) ::close(dir_);
}

bool OutputFile::claim(const std::string& role) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return fail(reason_of(errno));
    std::string other = claimed_by(st);
    if (!other.empty()) return fail("it is the same file as " + other);
    if (S_ISCHR(st.st_mode)) return true;
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    file_claims::add(device_, inode_, role + " " + trace_quoted(path_));
    claimed_ = true;
    return true;
}

namespace {

// Once a stop signal has come, no write waits: a pipe or FIFO whose reader
// does not read would hold the run past its end. The descriptor is made
// non-blocking, so what the pipe takes still goes and the rest fails at
// once; a regular file is written as before.
void never_wait_after_a_stop(int fd) {
    if (!stop_signal()) return;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Why a write that did not go failed: the stop signal, when one came and
// the write would have waited.
std::string write_failure(int error) {
    if (int s = stop_signal(); s && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return std::string("the run was ended by ") + stop_signal_name(s);
    return std::strerror(error);
}

}  // namespace

bool OutputFile::keep_cut(std::string_view header, std::uint64_t length) {
    if (fd_ < 0 || length < header.size()) return false;
    buffer_.clear();
    std::size_t done = 0;
    while (done < header.size()) {
        never_wait_after_a_stop(fd_);
        ssize_t n = ::pwrite(fd_, header.data() + done, header.size() - done, off_t(done));
        if (n < 0 && errno == EINTR && !stop_signal()) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) > length &&
        ftruncate(fd_, off_t(length)) != 0)
        return false;
    kept_ = true;
    return true;
}

OutputFile::Whereabouts OutputFile::whereabouts(std::string& now_at) const {
    now_at.clear();
    struct stat own, named;
    if (fd_ < 0 || fstat(fd_, &own) != 0) return Whereabouts::at_path;
    if (own.st_nlink == 0) return Whereabouts::removed;
    if (stat(path_.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino)
        return Whereabouts::at_path;
    // Where the system says the descriptor's file is now.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    char target[4096];
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && target[0] == '/') now_at.assign(target, std::size_t(n));
    // Only a name that leads to this file is said: the system names a file
    // whose old name was removed by that name and " (deleted)", though it
    // lives on under another link.
    struct stat there;
    if (!now_at.empty() && (stat(now_at.c_str(), &there) != 0 || there.st_dev != own.st_dev || there.st_ino != own.st_ino))
        now_at.clear();
    return Whereabouts::moved;
}

bool OutputFile::write_at(long offset, std::string_view bytes) {
    if (!good() || !flush()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        never_wait_after_a_stop(fd_);
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR && !stop_signal()) continue;
        if (n < 0 && stop_signal()) return fail(write_failure(errno));
        if (n <= 0) return fail(n < 0 ? reason_of(errno) : "nothing could be written");
        done += std::size_t(n);
    }
    written_ = std::max(written_, std::uint64_t(offset) + done);
    return true;
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        never_wait_after_a_stop(fd_);
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR && !stop_signal()) continue;
        if (n <= 0) {
            int error = errno;
            buffer_.clear();
            if (n < 0 && stop_signal()) return fail(write_failure(error));
            return fail(n < 0 ? reason_of(error) : "nothing could be written");
        }
        done += std::size_t(n);
        written_ += std::uint64_t(n);
    }
    buffer_.clear();
    return true;
}

void OutputFile::discard() {
    // The names guard files that are not ours: temporary_ and, for a new file, name_ are set only
    // after an O_EXCL open succeeded. A refused snap therefore leaves the existing file alone.
    if (mode_ == Mode::replace && !temporary_.empty()) unlinkat(dir_, temporary_.c_str(), 0);
    if (mode_ == Mode::create && !name_.empty()) unlinkat(dir_, name_.c_str(), 0);
}

bool OutputFile::close() {
    if (fd_ < 0) return fail("the file is not open");
    if (good()) flush();
    release();
    if (::close(fd_) != 0) fail(reason_of(errno));
    fd_ = -1;
    if (error_.empty() && mode_ == Mode::replace &&
        renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0)
        fail(refusal(dir_, name_, path_, errno));
    if (!error_.empty() && !kept_) discard();
    if (dir_ >= 0) ::close(dir_);
    dir_ = -1;
    return error_.empty();
}

OutputFile open_trace(const std::string& path, const std::string& role) {
    OutputFile file;
    file.path_ = path;
    // The standard streams by their usual names, which are links to the
    // process's own descriptors: taken as those descriptors, not opened.
    if (path == "/dev/stdout" || path == "/dev/stderr") {
        file.fd_ = fcntl(path == "/dev/stdout" ? 1 : 2, F_DUPFD_CLOEXEC, 3);
        if (file.fd_ < 0) file.fail(reason_of(errno));
        else file.claim(role);
        return file;
    }
    Folder f = folder_of(path, false);
    if (f.fd < 0) {
        file.fail(f.error);
        return file;
    }
#ifdef __EMSCRIPTEN__
    // Under node the files are node's, which opens a FIFO by waiting for a
    // reader (O_NONBLOCK is dropped): a FIFO is refused before it is opened.
    struct stat named;
    if (fstatat(f.fd, f.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(named.st_mode)) {
        file.fail(trace_quoted(path) + " is a FIFO, which the node build does not write");
        ::close(f.fd);
        return file;
    }
#endif
    // O_NONBLOCK: a FIFO with no reader is refused at once instead of
    // waiting for one; writes then block as usual. Not O_TRUNC: the file is
    // emptied once it is known to be no other output's nor the script.
    int fd = openat(f.fd, f.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        file.fail(refusal(f.fd, f.name, path, errno));
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file.fd_ = fd;
        struct stat st;
        if (file.claim(role) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
            file.fail(reason_of(errno));
    }
    ::close(f.fd);
    return file;
}

void claim_input(const std::string& path, const std::string& role) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISCHR(st.st_mode)) return;
    file_claims::add(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), role + " " + trace_quoted(path));
}

OutputFile replace_in_folder(const std::string& path) {
    OutputFile file;
    file.path_ = path;
    file.mode_ = OutputFile::Mode::replace;
    Folder f = folder_of(path, true);
    if (f.fd < 0) {
        file.fail(f.error);
        return file;
    }
    file.dir_ = f.fd;
    file.name_ = f.name;
    struct stat st;
    if (fstatat(f.fd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            file.fail(trace_quoted(path) + " is a symbolic link");
            return file;
        }
        if (!S_ISREG(st.st_mode)) {
            file.fail(trace_quoted(path) + " is not a regular file");
            return file;
        }
        if (std::string other = claimed_by(st); !other.empty()) {
            file.fail("it is the same file as " + other);
            return file;
        }
    } else if (errno != ENOENT) {
        file.fail(reason_of(errno));
        return file;
    }
    for (int n = 0; n < 100; ++n) {
        std::string temporary = ".sestica-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        int fd = openat(f.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd_ = fd;
            file.temporary_ = temporary;
            return file;
        }
        if (errno != EEXIST) {
            file.fail(reason_of(errno));
            return file;
        }
    }
    file.fail("no free temporary name beside it");
    return file;
}

OutputFile OutputFile::numbered_in(int dir, const std::string& folder, const std::string& stem,
                                   const std::string& extension, const std::string& role) {
    OutputFile file;
    file.mode_ = Mode::create;
    file.path_ = folder;
    file.dir_ = dir;
    for (int n = 0; n < 1000; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "_%03d.", n);
        std::string name = stem + number + extension;
        int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd_ = fd;
            file.name_ = name;
            file.path_ = joined(folder, name);
            file.claim(role);
            return file;
        }
        if (errno != EEXIST) {
            file.fail(reason_of(errno));
            return file;
        }
    }
    file.fail("every number from 000 to 999 is taken");
    return file;
}

namespace {

std::string check_name(const std::string& stem, const std::string& extension) {
    // The length of 2 is needed to get the NUL into the search set. A slash in either part would
    // lead the name into another folder.
    if (stem.empty() || stem.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        extension.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return "bad file name " + trace_quoted(stem) + " " + trace_quoted(extension);
    return {};
}

}  // namespace

OutputFile create_numbered(const std::string& folder, const std::string& stem, const std::string& extension,
                           const std::string& role) {
    std::string error = check_path(folder, true);
    if (error.empty()) error = check_name(stem, extension);
    int dir = error.empty() ? open_folders(parts_of(folder), false, true, error) : -1;
    if (dir < 0) return OutputFile::refused(folder, error);
    return OutputFile::numbered_in(dir, folder, stem, extension, role);
}

OutputFile create_numbered_in(const std::string& base, const std::string& folder, const std::string& stem,
                              const std::string& extension, const std::string& role) {
    std::string path = joined(base, folder);
    std::string error = base.find('\0') != std::string::npos ? "the path holds a NUL byte" : std::string();
    if (error.empty() && !folder.empty()) error = check_path(folder, true);
    if (error.empty()) error = check_name(stem, extension);
    int dir = -1;
    if (error.empty()) {
        dir = base.empty() ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : open_made_folder(base, error);
        if (base.empty() && dir < 0) error = reason_of(errno);
    }
    if (dir >= 0) dir = walk_folders(dir, parts_of(folder), base.empty() || base.back() == '/' ? base : base + "/", true,
                                      error);
    if (dir < 0) return OutputFile::refused(path, error);
    return OutputFile::numbered_in(dir, path, stem, extension, role);
}

}  // namespace svc
