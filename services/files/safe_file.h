// Files a run writes (the trace, snaps, captures and recordings), opened so
// that no symbolic link is followed at any step, and written with every
// write, the flush and the close checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace svc {

// A file open for writing. Writes are buffered; the first failure is kept
// (error()) and every later write does nothing. Until close() succeeds the
// file is not final: a file that replaces or creates a name is taken away
// again when it fails, and the destructor closes without a word.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Whether the file was opened and nothing has failed since.
    bool good() const { return fd_ >= 0 && error_.empty(); }
    // The path as it was given (or made, for a numbered file).
    const std::string& path() const { return path_; }
    // Why opening, a write, the flush or the close failed; empty if nothing did.
    const std::string& error() const { return error_; }

    // Appends `bytes`; false once anything has failed.
    bool write(std::string_view bytes);
    // Writes out the buffer now; false once anything has failed.
    bool sync() { return good() && flush(); }
    // Writes out the buffer, then `bytes` at `offset` from the start (a
    // header made valid again); false once anything has failed.
    bool write_at(long offset, std::string_view bytes);
    // Records a failure of the caller's own (a picture that would not
    // encode); returns false.
    bool fail(std::string reason);
    // Writes out the buffer, closes, and for a replacing file puts it in
    // place of the old one. False (with error()) when anything failed since
    // the file was opened; the file is then removed unless it is a trace.
    bool close();

private:
    friend OutputFile open_trace(const std::string& path);
    friend OutputFile replace_in_folder(const std::string& path);
    friend OutputFile create_numbered(const std::string& folder, const std::string& stem,
                                      const std::string& extension);
    friend OutputFile create_numbered_in(const std::string& base, const std::string& folder, const std::string& stem,
                                         const std::string& extension);
    // The first free STEM_NNN.EXTENSION in `dir` (taken), named below `folder`.
    static OutputFile numbered_in(int dir, const std::string& folder, const std::string& stem,
                                  const std::string& extension);
    // A file that could not be opened: `path` and why.
    static OutputFile refused(const std::string& path, std::string error);
    enum class Mode { stream, replace, create };
    bool flush();
    void discard();

    int fd_ = -1;
    int dir_ = -1;           // the folder the file is in (replace and create)
    Mode mode_ = Mode::stream;
    std::string path_;
    std::string name_;       // its name in dir_
    std::string temporary_;  // replace: the name written to until close()
    std::string buffer_;
    std::string error_;
};

// The trace: `path` absolute or relative, created or truncated; refused
// when any part of it is a symbolic link. Devices and FIFOs are allowed (a
// FIFO only with a reader waiting); /dev/stdout and /dev/stderr are the
// standard streams.
OutputFile open_trace(const std::string& path);

// A snap: `path` relative to the working folder, never leaving it, with no
// symbolic link at any step. The folders must exist. The picture is written
// beside the name and put in its place by close(), so a failed snap leaves
// an older file of that name as it was; a name that is anything but a
// regular file is refused.
OutputFile replace_in_folder(const std::string& path);

// A capture or recording: FOLDER/STEM_NNN.EXTENSION with the first number
// from 000 to 999 whose name is free, created new (an existing name, link
// or not, is never opened). FOLDER is relative, made when missing, and may
// not be a symbolic link nor pass through one.
OutputFile create_numbered(const std::string& folder, const std::string& stem, const std::string& extension);

// The same in a folder the user or the system names: BASE (absolute, or
// relative to the working folder; empty for the working folder itself) is
// taken as the system resolves it, its symbolic links followed (they are
// the user's own: a pictures folder on another disk), and made with its
// parents when missing; FOLDER below it (relative, perhaps empty) is made
// when missing and may not be nor pass through a symbolic link; the file
// is new, as above. Until a file is opened path() is BASE/FOLDER, the
// folder that failed.
OutputFile create_numbered_in(const std::string& base, const std::string& folder, const std::string& stem,
                              const std::string& extension);

}  // namespace svc
