// What an output file is on every system: its claims, its moves, its
// buffer and its first failure. How a file is opened, written and put in
// place is each system's own (safe_file.cpp, safe_file_windows.cpp).
#include <utility>
#include <vector>

#include "files/file_claims.h"
#include "files/safe_file.h"

namespace svc {

namespace {

// How much a file buffers before it writes.
constexpr std::size_t buffer_limit = 64 * 1024;

struct Claim {
    std::uint64_t device, inode;
    std::string what;
};

std::vector<Claim>& claims() {
    static std::vector<Claim> list;
    return list;
}

}  // namespace

namespace file_claims {

void add(std::uint64_t device, std::uint64_t inode, std::string what) {
    claims().push_back({device, inode, std::move(what)});
}

std::string owner(std::uint64_t device, std::uint64_t inode) {
    for (const Claim& c : claims())
        if (c.device == device && c.inode == inode) return c.what;
    return {};
}

void drop(std::uint64_t device, std::uint64_t inode) {
    auto& list = claims();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->device == device && it->inode == inode) {
            list.erase(it);
            return;
        }
}

}  // namespace file_claims

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        std::swap(written_, other.written_);
        std::swap(kept_, other.kept_);
        std::swap(claimed_, other.claimed_);
        std::swap(device_, other.device_);
        std::swap(inode_, other.inode_);
        std::swap(fd_, other.fd_);
        std::swap(dir_, other.dir_);
        std::swap(mode_, other.mode_);
        std::swap(path_, other.path_);
        std::swap(name_, other.name_);
        std::swap(temporary_, other.temporary_);
        std::swap(buffer_, other.buffer_);
        std::swap(error_, other.error_);
    }
    return *this;
}

void OutputFile::release() {
    if (!claimed_) return;
    claimed_ = false;
    file_claims::drop(device_, inode_);
}

bool OutputFile::write(std::string_view bytes) {
    if (!good()) return false;
    buffer_.append(bytes);
    return buffer_.size() < buffer_limit || flush();
}

bool OutputFile::fail(std::string reason) {
    if (error_.empty()) error_ = reason.empty() ? "failed" : std::move(reason);
    return false;
}

OutputFile OutputFile::refused(const std::string& path, std::string error) {
    OutputFile file;
    file.path_ = path;
    file.fail(std::move(error));
    return file;
}

}  // namespace svc
