// The capture folder's choice on Windows: SESTICA_CAPTURE_DIR, else
// "sestica" in the user's Pictures Known Folder (where Explorer's
// "Pictures" and the Photos app look, wherever the user moved it); without
// one, capture\ in the working folder. User-dirs files are not Windows'
// way: `read` is not asked.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "desktop/capture_folder.h"
#include "files/windows_text.h"
#include "kit/quoting.h"

namespace svc::desktop {

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

// C:\..., \\server\share\..., or \... (the working drive's root).
bool absolute(const std::string& path) {
    return (!path.empty() && separator(path[0])) || (path.size() >= 3 && path[1] == ':' && separator(path[2]));
}

std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && separator(path.back()) && !(path.size() == 3 && path[1] == ':')) path.pop_back();
    return path;
}

std::string pictures_known_folder() {
    PWSTR path = nullptr;
    std::string found;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path)) && path)
        found = windows_narrow(path);
    CoTaskMemFree(path);
    return found;
}

}  // namespace

std::string CaptureFolder::path() const {
    if (base.empty()) return folder;
    if (folder.empty()) return base;
    return separator(base.back()) ? base + folder : base + "\\" + folder;
}

CaptureFolder capture_folder(const Lookup& lookup, const ReadFile&, const std::string& working) {
    const char* named = lookup("SESTICA_CAPTURE_DIR");
    if (named && *named) {
        std::string path = named;
        if (!absolute(path) && !working.empty()) path = working + "\\" + path;
        return {without_trailing_separators(path), "", {}};
    }
    std::string pictures = pictures_known_folder();
    CaptureFolder f = pictures.empty() ? CaptureFolder{working, "capture", {}} : CaptureFolder{pictures, "sestica", {}};
    if (named) f.complaint = "SESTICA_CAPTURE_DIR \"\" is not the name of a folder; using " + trace_quoted(f.path());
    return f;
}

std::string home_shown(const std::string& path, const std::string& home_var) {
    // The home folder (HOME, where the user set one) as "~", as a title
    // shows it on Linux; Windows' names are the same in any case.
    std::string home = without_trailing_separators(home_var);
    if (home.size() <= 3 || path.size() < home.size() || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.data(),
                                                                        int(home.size()), home.data(), int(home.size())) != CSTR_EQUAL)
        return path;
    if (path.size() == home.size()) return "~";
    if (!separator(path[home.size()])) return path;
    return "~" + path.substr(home.size());
}

}  // namespace svc::desktop
