// Output files on Windows, with the rules of safe_file.h in Windows' own
// calls. Win32 has no open relative to a folder's handle, so a path is
// walked by whole paths, each folder opened with FILE_FLAG_OPEN_REPARSE_POINT
// (a symbolic link or a junction is opened as itself and refused) and held
// open without FILE_SHARE_DELETE until the file is open: no folder on the
// way can then be renamed, removed or put back as a link, so the whole
// path leads through the folders looked at. The file is opened the same
// way (CREATE_NEW where a name must be new). A name with a colon (a file's
// alternate stream) or a device's name (NUL, COM1) inside the working
// folder is refused; a trace may be a device or a pipe, as on POSIX.
//
// A handle is kept in the int members POSIX gives a descriptor: Windows
// keeps handles to 32 significant bits so that 32- and 64-bit processes
// can share them, and INVALID_HANDLE_VALUE is -1 there too.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "files/safe_file.h"
#include "files/file_claims.h"
#include "files/windows_text.h"
#include "kit/quoting.h"
#include "kit/stop_signal.h"

namespace svc {

namespace {


HANDLE handle_of(int kept) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(kept)); }
int kept_of(HANDLE h) {
    return h == INVALID_HANDLE_VALUE || !h ? -1 : static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

bool separator(char c) { return c == '/' || c == '\\'; }

struct Identity {
    bool disk = false;  // a file on a volume (not a device, console or pipe)
    bool folder = false, link = false;
    std::uint64_t device = 0, inode = 0;
};

Identity identity_of(HANDLE h) {
    Identity id;
    if (GetFileType(h) != FILE_TYPE_DISK) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return id;
    id.disk = true;
    id.folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    id.link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

std::string claimed_by(const Identity& id) {
    if (!id.disk) return {};
    return file_claims::owner(id.device, id.inode);
}

// Opens `path` as itself (a link not followed), with no right to change
// it: to look at it, or, for a folder, to hold it in place.
HANDLE open_as_itself(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::vector<std::string> parts_of(const std::string& path, std::size_t from = 0) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = from; i <= path.size(); ++i) {
        if (i == path.size() || separator(path[i])) {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += path[i];
        }
    }
    return parts;
}

// The root a path starts from ("C:\", "\\server\share\", "\"), empty for a
// path relative to the working folder.
std::string root_of(const std::string& path) {
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        // \\server\share\ (or \\?\ and \\.\, the system's own namespaces)
        std::size_t at = 2, seps = 0;
        while (at < path.size() && seps < 2) {
            if (separator(path[at])) ++seps;
            ++at;
        }
        return path.substr(0, at);
    }
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return path.substr(0, 3);
    if (!path.empty() && separator(path[0])) return path.substr(0, 1);
    return {};
}

// A device's name, which Windows opens as that device in any folder and
// with any extension: "NUL", "nul.png", "COM1.txt".
bool device_name(const std::string& part) {
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

std::string check_part(const std::string& part, const std::string& shown) {
    if (part.find(':') != std::string::npos) return trace_quoted(shown) + " names a file's stream (a colon in a name)";
    if (device_name(part)) return trace_quoted(shown) + " is the name of a device";
    return {};
}

std::string check_path(const std::string& path, bool inside) {
    if (path.empty()) return "the path is empty";
    if (path.find('\0') != std::string::npos) return "the path holds a NUL byte";
    if (inside && (!root_of(path).empty() || (path.size() >= 2 && path[1] == ':')))
        return "the path leaves the working folder";
    if (inside)
        for (const std::string& part : parts_of(path)) {
            if (part == "..") return "the path leaves the working folder";
            if (std::string why = check_part(part, path); !why.empty()) return why;
        }
    return {};
}

// The folders of a walk, each held open until the walk is let go.
struct Walk {
    std::vector<HANDLE> held;
    std::string path;  // where the walk is: a root, "" or ending in a separator
    std::string error;
    Walk() = default;
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    Walk(Walk&& other) noexcept { *this = std::move(other); }
    Walk& operator=(Walk&& other) noexcept {
        std::swap(held, other.held);
        std::swap(path, other.path);
        std::swap(error, other.error);
        return *this;
    }
    ~Walk() { let_go(); }
    void let_go() {
        for (HANDLE h : held) CloseHandle(h);
        held.clear();
    }
    bool ok() const { return error.empty(); }
    // The last folder held (the one files are made in), for OutputFile.
    HANDLE take_last() {
        if (held.empty()) return INVALID_HANDLE_VALUE;
        HANDLE h = held.back();
        held.pop_back();
        return h;
    }
};

// Steps into `part` of the walk's folder, made first when `make`; a link
// or junction is refused.
bool step_into(Walk& walk, const std::string& part, bool make) {
    std::string next = walk.path + part;
    std::wstring w = windows_wide(next);
    if (make && !CreateDirectoryW(w.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        walk.error = windows_reason(GetLastError());
        return false;
    }
    HANDLE h = open_as_itself(w);
    if (h == INVALID_HANDLE_VALUE) {
        walk.error = windows_reason(GetLastError());
        return false;
    }
    Identity id = identity_of(h);
    if (id.link || !id.folder) {
        CloseHandle(h);
        walk.error = id.link ? trace_quoted(next) + " is a symbolic link or junction" : trace_quoted(next) + " is not a folder";
        return false;
    }
    walk.held.push_back(h);
    walk.path = next + "\\";
    return true;
}

bool walk_folders(Walk& walk, const std::vector<std::string>& folders, bool make) {
    for (const std::string& part : folders)
        if (!step_into(walk, part, make)) return false;
    return true;
}

// The folder that holds the last part of a path, walked with no link
// followed, or why it could not be.
struct Folder {
    Walk walk;
    std::string name;
};

Folder folder_of(const std::string& path, bool inside) {
    Folder f;
    f.walk.error = check_path(path, inside);
    if (!f.walk.ok()) return f;
    std::string root = root_of(path);
    std::vector<std::string> parts = parts_of(path, root.size());
    if (parts.empty() || separator(path.back()) || parts.back() == "..") {
        f.walk.error = "the path names a folder";
        return f;
    }
    f.name = parts.back();
    parts.pop_back();
    f.walk.path = root;
    walk_folders(f.walk, parts, false);
    return f;
}

std::string joined(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return separator(a.back()) ? a + b : a + "\\" + b;
}

// Opens `path` to write, as itself: a link or junction there is opened as
// such (and then refused by the caller), never followed.
HANDLE open_to_write(const std::string& path, DWORD disposition) {
    return CreateFileW(windows_wide(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Once a stop signal has come, no write waits: a pipe whose reader does not
// read would hold the run past its end. The pipe is made not to wait, so
// what it takes still goes and the rest fails at once.
void never_wait_after_a_stop(HANDLE h) {
    if (!stop_signal() || GetFileType(h) != FILE_TYPE_PIPE) return;
    DWORD mode = PIPE_NOWAIT;
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
}

std::string write_failure(DWORD error) {
    if (int s = stop_signal(); s && (error == ERROR_NO_DATA || error == ERROR_OPERATION_ABORTED))
        return std::string("the run was ended by ") + stop_signal_name(s);
    return windows_reason(error);
}

// Writes all of `bytes` at the file's place, or at `offset` with the
// place kept where it was (as pwrite does); false with the error.
bool write_all(HANDLE h, const char* bytes, std::size_t size, std::int64_t offset, DWORD& error) {
    LARGE_INTEGER before{};
    if (offset >= 0) {
        if (GetFileType(h) != FILE_TYPE_DISK) {
            error = ERROR_SEEK_ON_DEVICE;
            return false;
        }
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, &before, FILE_CURRENT)) {
            error = GetLastError();
            return false;
        }
        LARGE_INTEGER at;
        at.QuadPart = offset;
        if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
            error = GetLastError();
            return false;
        }
    }
    bool ok = true;
    std::size_t done = 0;
    while (done < size) {
        never_wait_after_a_stop(h);
        DWORD n = 0;
        DWORD chunk = DWORD(std::min<std::size_t>(size - done, 1 << 20));
        if (!WriteFile(h, bytes + done, chunk, &n, nullptr) || n == 0) {
            error = n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
            ok = false;
            break;
        }
        done += n;
    }
    if (offset >= 0) SetFilePointerEx(h, before, nullptr, FILE_BEGIN);
    return ok;
}

}  // namespace

OutputFile::~OutputFile() {
    release();
    if (fd_ >= 0) {
        CloseHandle(handle_of(fd_));
        if (!kept_) discard();
    }
    if (dir_ >= 0) CloseHandle(handle_of(dir_));
}

bool OutputFile::claim(const std::string& role) {
    Identity id = identity_of(handle_of(fd_));
    std::string other = claimed_by(id);
    if (!other.empty()) return fail("it is the same file as " + other);
    if (!id.disk) return true;
    device_ = id.device;
    inode_ = id.inode;
    file_claims::add(device_, inode_, role + " " + trace_quoted(path_));
    claimed_ = true;
    return true;
}

bool OutputFile::keep_cut(std::string_view header, std::uint64_t length) {
    if (fd_ < 0 || length < header.size()) return false;
    HANDLE h = handle_of(fd_);
    buffer_.clear();
    DWORD error = 0;
    if (!header.empty() && !write_all(h, header.data(), header.size(), 0, error)) return false;
    LARGE_INTEGER size{};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && std::uint64_t(size.QuadPart) > length) {
        FILE_END_OF_FILE_INFO end;
        end.EndOfFile.QuadPart = LONGLONG(length);
        if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return false;
    }
    kept_ = true;
    return true;
}

OutputFile::Whereabouts OutputFile::whereabouts(std::string& now_at) const {
    now_at.clear();
    // Without FILE_SHARE_DELETE no one else can remove or rename the open
    // file, nor a folder above it; a name that no longer leads to it is
    // one whose folder was given another (a drive's letter changed).
    if (fd_ < 0) return Whereabouts::at_path;
    HANDLE h = handle_of(fd_);
    Identity own = identity_of(h);
    if (!own.disk) return Whereabouts::at_path;
    HANDLE named = open_as_itself(windows_wide(path_));
    if (named != INVALID_HANDLE_VALUE) {
        Identity there = identity_of(named);
        CloseHandle(named);
        if (there.disk && there.device == own.device && there.inode == own.inode) return Whereabouts::at_path;
    }
    wchar_t final_path[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleW(h, final_path, DWORD(std::size(final_path)), FILE_NAME_NORMALIZED);
    if (n > 0 && n < std::size(final_path)) {
        std::wstring at(final_path, n);
        if (at.rfind(L"\\\\?\\", 0) == 0 && at.size() > 6 && at[5] == L':') at.erase(0, 4);
        now_at = windows_narrow(at);
    }
    return Whereabouts::moved;
}

bool OutputFile::write_at(long offset, std::string_view bytes) {
    if (!good() || !flush()) return false;
    DWORD error = 0;
    if (!write_all(handle_of(fd_), bytes.data(), bytes.size(), offset, error))
        return fail(stop_signal() ? write_failure(error) : windows_reason(error));
    written_ = std::max(written_, std::uint64_t(offset) + bytes.size());
    return true;
}

bool OutputFile::flush() {
    DWORD error = 0;
    bool ok = buffer_.empty() || write_all(handle_of(fd_), buffer_.data(), buffer_.size(), -1, error);
    if (ok) written_ += buffer_.size();
    buffer_.clear();
    if (!ok) return fail(stop_signal() ? write_failure(error) : windows_reason(error));
    return true;
}

// For a replacing file name_ and temporary_ are the whole paths the walk
// made (the path given may mix separators), for a numbered one path_ is.
void OutputFile::discard() {
    if (mode_ == Mode::replace && !temporary_.empty()) DeleteFileW(windows_wide(temporary_).c_str());
    if (mode_ == Mode::create && !name_.empty()) DeleteFileW(windows_wide(path_).c_str());
}

bool OutputFile::close() {
    if (fd_ < 0) return fail("the file is not open");
    if (good()) flush();
    release();
    if (!CloseHandle(handle_of(fd_))) fail(windows_reason(GetLastError()));
    fd_ = -1;
    if (error_.empty() && mode_ == Mode::replace) {
        // The folder is still held: the names are in the folder looked at.
        if (!MoveFileExW(windows_wide(temporary_).c_str(), windows_wide(name_).c_str(), MOVEFILE_REPLACE_EXISTING))
            fail(windows_reason(GetLastError()));
    }
    if (!error_.empty() && !kept_) discard();
    if (dir_ >= 0) CloseHandle(handle_of(dir_));
    dir_ = -1;
    return error_.empty();
}

OutputFile open_trace(const std::string& path, const std::string& role) {
    OutputFile file;
    file.path_ = path;
    // The standard streams by their POSIX names, as scripts and users
    // write them on every system.
    if (path == "/dev/stdout" || path == "/dev/stderr") {
        HANDLE own = GetStdHandle(path == "/dev/stdout" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!own || own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            file.fail(own && own != INVALID_HANDLE_VALUE ? windows_reason(GetLastError()) : "the process has no such stream");
        else {
            file.fd_ = kept_of(copy);
            file.claim(role);
        }
        return file;
    }
    // The system's own namespaces (a named pipe, \\.\pipe\NAME) hold no links.
    bool system_name = path.rfind("\\\\.\\", 0) == 0;
    Folder f;
    if (!system_name) {
        f = folder_of(path, false);
        if (!f.walk.ok()) {
            file.fail(f.walk.error);
            return file;
        }
    }
    // Another output's file is refused before it is opened to write: the
    // other output's open handle shares no writing, so the opening would
    // fail with words that do not say why.
    if (HANDLE there = open_as_itself(windows_wide(path)); there != INVALID_HANDLE_VALUE) {
        std::string other = claimed_by(identity_of(there));
        CloseHandle(there);
        if (!other.empty()) {
            file.fail("it is the same file as " + other);
            return file;
        }
    }
    // Not TRUNCATE: the file is emptied once it is known to be no other
    // output's nor the script.
    HANDLE h = open_to_write(path, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        file.fail(windows_reason(GetLastError()));
        return file;
    }
    file.fd_ = kept_of(h);
    Identity id = identity_of(h);
    if (id.link) {
        CloseHandle(h);
        file.fd_ = -1;
        file.fail(trace_quoted(path) + " is a symbolic link or junction");
        return file;
    }
    if (file.claim(role) && id.disk && !id.folder) {
        FILE_END_OF_FILE_INFO end{};
        if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) file.fail(windows_reason(GetLastError()));
    }
    return file;
}

void claim_input(const std::string& path, const std::string& role) {
    HANDLE h = CreateFileW(windows_wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    Identity id = identity_of(h);
    CloseHandle(h);
    if (id.disk) file_claims::add(id.device, id.inode, role + " " + trace_quoted(path));
}

OutputFile replace_in_folder(const std::string& path) {
    OutputFile file;
    file.path_ = path;
    file.mode_ = OutputFile::Mode::replace;
    Folder f = folder_of(path, true);
    if (!f.walk.ok()) {
        file.fail(f.walk.error);
        return file;
    }
    std::string folder = f.walk.path;
    file.name_ = folder + f.name;
    HANDLE there = open_as_itself(windows_wide(file.name_));
    if (there != INVALID_HANDLE_VALUE) {
        Identity id = identity_of(there);
        CloseHandle(there);
        if (id.link) {
            file.fail(trace_quoted(path) + " is a symbolic link or junction");
            return file;
        }
        if (!id.disk || id.folder) {
            file.fail(trace_quoted(path) + " is not a regular file");
            return file;
        }
        if (std::string other = claimed_by(id); !other.empty()) {
            file.fail("it is the same file as " + other);
            return file;
        }
    } else if (DWORD e = GetLastError(); e != ERROR_FILE_NOT_FOUND) {
        file.fail(windows_reason(e));
        return file;
    }
    for (int n = 0; n < 100; ++n) {
        std::string temporary = ".sestica-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
        HANDLE h = open_to_write(folder + temporary, CREATE_NEW);
        if (h != INVALID_HANDLE_VALUE) {
            file.fd_ = kept_of(h);
            file.temporary_ = folder + temporary;
            file.dir_ = kept_of(f.walk.take_last());
            return file;
        }
        if (DWORD e = GetLastError(); e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            file.fail(windows_reason(e));
            return file;
        }
    }
    file.fail("no free temporary name beside it");
    return file;
}

namespace {

std::string check_name(const std::string& stem, const std::string& extension) {
    auto bad = [](const std::string& s) { return s.find_first_of(std::string("/\\:\0", 4)) != std::string::npos; };
    if (stem.empty() || bad(stem) || bad(extension) || device_name(stem))
        return "bad file name " + trace_quoted(stem) + " " + trace_quoted(extension);
    return {};
}

}  // namespace

// The first free STEM_NNN.EXTENSION in `folder` (held by `dir`), created new.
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
        HANDLE h = open_to_write(joined(folder, name), CREATE_NEW);
        if (h != INVALID_HANDLE_VALUE) {
            file.fd_ = kept_of(h);
            file.name_ = name;
            file.path_ = joined(folder, name);
            file.claim(role);
            return file;
        }
        if (DWORD e = GetLastError(); e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            file.fail(windows_reason(e));
            return file;
        }
    }
    file.fail("every number from 000 to 999 is taken");
    return file;
}

OutputFile create_numbered(const std::string& folder, const std::string& stem, const std::string& extension,
                           const std::string& role) {
    std::string error = check_path(folder, true);
    if (error.empty()) error = check_name(stem, extension);
    if (!error.empty()) return OutputFile::refused(folder, error);
    Walk walk;
    if (!walk_folders(walk, parts_of(folder), true)) return OutputFile::refused(folder, walk.error);
    std::string shown = walk.path.substr(0, walk.path.size() - 1);
    return OutputFile::numbered_in(kept_of(walk.take_last()), shown, stem, extension, role);
}

OutputFile create_numbered_in(const std::string& base, const std::string& folder, const std::string& stem,
                              const std::string& extension, const std::string& role) {
    std::string path = joined(base, folder);
    std::string error = base.find('\0') != std::string::npos ? "the path holds a NUL byte" : std::string();
    if (error.empty() && !folder.empty()) error = check_path(folder, true);
    if (error.empty()) error = check_name(stem, extension);
    if (!error.empty()) return OutputFile::refused(path, error);
    Walk walk;
    if (!base.empty()) {
        // The base as the system resolves it (its links are the user's
        // own), made with its parents when missing, then held.
        std::string root = root_of(base);
        std::string prefix = root;
        for (const std::string& part : parts_of(base, root.size())) {
            prefix += part;
            if (!CreateDirectoryW(windows_wide(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return OutputFile::refused(path, windows_reason(GetLastError()));
            prefix += '\\';
        }
        HANDLE h = CreateFileW(windows_wide(base).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return OutputFile::refused(path, windows_reason(GetLastError()));
        walk.held.push_back(h);
        walk.path = separator(base.back()) ? base : base + "\\";
    }
    if (!walk_folders(walk, parts_of(folder), true)) return OutputFile::refused(path, walk.error);
    std::string shown = walk.path.substr(0, walk.path.size() - 1);
    return OutputFile::numbered_in(kept_of(walk.take_last()), shown, stem, extension, role);
}

}  // namespace svc
