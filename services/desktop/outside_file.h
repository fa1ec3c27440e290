// Files the desktop reads from outside the run (xdg-user-dirs' user-dirs.dirs):
// read without waiting, whatever their path names.
#pragma once

#include <cstddef>
#include <string>

namespace svc::desktop {

// The text of the regular file at `path`, its first `limit` bytes, read
// without waiting. A path that names anything else (a FIFO, whose opening
// would wait for a writer, a device, a folder) is left unread and said on
// standard error in one line, `name: "PATH" is not a regular file; left
// unread`; a missing or unreadable file gives "" without a word. The
// desktop backend reads the capture folder's settings with it.
std::string read_outside_file(const std::string& name, const std::string& path, std::size_t limit = 65536);

}  // namespace svc::desktop
