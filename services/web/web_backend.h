// The web page's backend: canvas, keys, pointer and WebAudio; and what the
// page gives the platform beside it: its address's settings, a script to
// replay, a place for a recorded session. The backend is web_backend.cpp's,
// the rest page_bridge.cpp's; platforms/web.cpp calls them all.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/backend.h"
#include "kit/settings.h"

namespace svc {

// The parameters of the page's address, name and value, as the browser
// decoded them, in their order. Read once, for the page's settings.
std::vector<std::pair<std::string, std::string>> page_parameters();

// The page's backend for `settings` (their complaints already said).
std::unique_ptr<Backend> make_web_backend(const PageSettings& settings);

// Why there is no script to replay: what() for the console, `why` for the
// page's sentence.
struct ScriptUnread : std::runtime_error {
    enum class Why {
        unfetched,    // the server could not be reached (what(): the browser's error)
        not_on_site,  // the server has no such file (what(): its answer, "404 Not Found")
        none_chosen,  // ?replay alone, and no script was chosen on the page
        bad_link,     // the link's session cannot be replayed (what(): why, as part of a sentence)
    };
    ScriptUnread(Why why, const std::string& what) : std::runtime_error(what), why(why) {}
    Why why;
};

// The text of the script to replay: the file of the site `name` names, or
// with no name the session of the page's link, else the one chosen on the
// page. Throws ScriptUnread when there is none. Asked under ?replay, before
// the program starts.
std::string page_script(const std::string& name);

// Whether the page's address holds a session to replay (a shared link's).
bool page_replays_link();

// A piece of the recorded session's script, handed to the page, which
// keeps the script to download. The recorder's sink under ?record.
void page_session_text(std::string_view text);

// The program does not start (a script to replay that cannot be read):
// the page ends with `status` (kit/status.h), saying `sentence` to the
// visitor.
void page_refused(int status, const std::string& sentence);

}  // namespace svc
