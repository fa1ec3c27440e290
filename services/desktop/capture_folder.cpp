// The capture folder's choice.
#include "desktop/capture_folder.h"

#include <sstream>

#include "kit/quoting.h"

namespace svc::desktop {

namespace {

// Null counts as not absolute, so a lookup's result can be passed without a test of its own.
bool absolute(const char* path) { return path && path[0] == '/'; }

// Stops at one character, so the root "/" survives and an empty path stays empty.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of a shell assignment's right side: double quotes with their
// escapes, or a bare word.
std::string shell_value(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // The backslash is dropped and the next character taken as it is, so an escaped quote
            // does not end the value.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            out += text[i];
        }
        return out;
    }
    for (; i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#'; ++i) out += text[i];
    return out;
}

}  // namespace

std::string CaptureFolder::path() const {
    // With one part empty the other stands alone, and a base of "/" gets no second slash.
    if (base.empty()) return folder;
    if (folder.empty()) return base;
    return base.back() == '/' ? base + folder : base + "/" + folder;
}

std::string pictures_in_user_dirs(const std::string& text, const std::string& home) {
    std::istringstream in(text);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find_first_not_of(" \t");
        // The 17 is the length of the name with its equals sign. A commented-out line starts with
        // '#' and fails the match.
        if (at == std::string::npos || line.compare(at, 17, "XDG_PICTURES_DIR=") != 0) continue;
        std::string value = shell_value(line.substr(at + 17));
        // The test after the name keeps "$HOMEPAGE/x" from matching. A later valid assignment
        // replaces an earlier one, while a value of no accepted form leaves it standing.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = home + value.substr(5);
        else if (value.rfind("${HOME}", 0) == 0 && (value.size() == 7 || value[7] == '/'))
            found = home + value.substr(7);
        else if (absolute(value.c_str()))
            found = value;
    }
    return found.empty() ? found : without_trailing_slashes(found);
}

namespace {

// The folder when SESTICA_CAPTURE_DIR names none.
CaptureFolder default_capture_folder(const Lookup& lookup, const ReadFile& read, const std::string& working) {
    const char* home_var = lookup("HOME");
    // Without an absolute HOME, captures go to "capture" under the working directory.
    if (!absolute(home_var)) return {working, "capture", {}};
    std::string home = without_trailing_slashes(home_var);
    const char* config = lookup("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one.
    std::string dirs = (absolute(config) ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string pictures = pictures_in_user_dirs(read(dirs), home);
    // A folder set to the home folder itself is one the user turned off:
    // the captures' own folder goes there.
    if (pictures.empty()) pictures = home == "/" ? "/Pictures" : home + "/Pictures";
    return {pictures, "sestica", {}};
}

}  // namespace

CaptureFolder capture_folder(const Lookup& lookup, const ReadFile& read, const std::string& working) {
    const char* named = lookup("SESTICA_CAPTURE_DIR");
    if (named && *named) {
        std::string path = named;
        // "shots" with working directory "/work" becomes "/work/shots"; an empty working directory
        // leaves the name relative.
        if (!absolute(named) && !working.empty()) path = working + "/" + path;
        // The whole path goes in the base, so path() returns it with nothing appended.
        return {without_trailing_slashes(path), "", {}};
    }
    CaptureFolder f = default_capture_folder(lookup, read, working);
    // Only a variable set but empty gets the complaint; an unset one takes the default silently.
    if (named) f.complaint = "SESTICA_CAPTURE_DIR \"\" is not the name of a folder; using " + trace_quoted(f.path());
    return f;
}

std::string home_shown(const std::string& path, const std::string& home_var) {
    std::string home = without_trailing_slashes(home_var);
    // An empty or root home is never shortened, since "/" would match every absolute path.
    if (home.size() <= 1 || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() == home.size()) return "~";
    // With home "/home/u", "/home/u2/x" shares the prefix but is another folder, so it is returned
    // whole.
    if (path[home.size()] != '/') return path;
    return "~" + path.substr(home.size());
}

}  // namespace svc::desktop
