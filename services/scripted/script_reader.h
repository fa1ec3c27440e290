// Scripted runs: the script that drives a program on virtual time, and its reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/backend.h"

namespace svc {

// A scripted run that cannot start: a script that cannot be read, naming
// the line, or a trace that cannot be opened (status_trace_failed).
struct ScriptError {
    std::string message;
    int status = status_bad_script;
};

struct ScriptEvent {
    enum class Kind { key, type, move, press, release, snap, stop };
    double time = 0;
    Kind kind = Kind::key;
    std::string text;  // key: the key text; type: its characters, one key each; snap: the picture's path
    int x = 0, y = 0;  // move: driver position
    int button = 0;    // press, release: the button's bit
    int line = 0;      // where it was written
};

struct Script {
    DosTime origin;
    int video_memory_kib = 256;
    bool mouse = true;
    std::vector<ScriptEvent> events;  // by time; events of one time in written order
};

// The longest script read, in bytes.
inline constexpr std::size_t script_size_limit = 4 << 20;

// The text of the script file at `path`, at most script_size_limit bytes;
// throws ScriptError naming the file and the cause (missing, a folder, a
// FIFO with no writer, too long). A FIFO is opened without waiting for a
// writer.
std::string read_script_file(const std::string& path);

// Reads a script; throws ScriptError naming the first line it cannot read.
// Words from the script are quoted in the message as the trace quotes texts.
Script parse_script(std::string_view text);

// The key text of a key name of the script ("Esc", "F1", "a").
// Returns false for a name it does not know.
bool key_text_of(std::string_view name, std::string& key);

// The script's name of a key text of one of the named keys ("\x1b": "Esc",
// NUL and 3Bh: "F1"); false for any other text, single characters included.
bool key_name_of(std::string_view key, std::string& name);

}  // namespace svc
