// The web platform's choice of backend: the browser page, its settings
// read from its address by the settings rule; a script of the site (or a
// shared link's session, or one chosen on the page) replayed on the page's clock under ?replay; the
// session recorded as a script under ?record.
#include <cstdio>
#include <stdexcept>

#include "platforms/platform.h"
#include "scripted/script_reader.h"
#include "scripted/script_replay.h"
#include "scripted/script_writer.h"
#include "web/web_backend.h"
#include "kit/quoting.h"

namespace svc {

namespace {

// The page's one sentence for a script that cannot be replayed, to the
// visitor: which script, and why, with the line a wrong one is wrong at
// ("mondel did not start: line 1 of the script "bad.script" is wrong:
// unknown event "kee".").
std::string refusal(const std::string& program, const std::string& why) {
    return program + " did not start: " + why + ".";
}

// What is wrong in a script, at its line: the reader says "script line N:
// what is wrong".
std::string wrong_line(const std::string& shown, const std::string& message) {
    const std::string prefix = "script line ";
    std::size_t colon = message.find(": ");
    if (message.rfind(prefix, 0) == 0 && colon != std::string::npos)
        return "line " + message.substr(prefix.size(), colon - prefix.size()) + " of " + shown + " is wrong: " +
               message.substr(colon + 2);
    return shown + " is wrong: " + message;
}

// Why there is no script to replay.
std::string unread(const std::string& shown, const ScriptUnread& e) {
    switch (e.why) {
    case ScriptUnread::Why::not_on_site: return shown + " is not on this site (" + e.what() + ")";
    case ScriptUnread::Why::none_chosen: return "no script was chosen on this page";
    case ScriptUnread::Why::bad_link: return e.what();
    case ScriptUnread::Why::unfetched: break;
    }
    return shown + " could not be fetched (" + e.what() + ")";
}

// The recorded session's script, kept by the page.
class PageSessionSink final : public ScriptSink {
public:
    bool write(std::string_view text) override {
        page_session_text(text);
        return true;
    }
};

}  // namespace

std::unique_ptr<Backend> make_backend(const std::string& program_name) {
    PageSettings settings = read_page_settings(page_parameters());
    for (const std::string& line : settings.complaints)
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), line.c_str());
    std::unique_ptr<Backend> backend;
    if (settings.replay) {
        // As a scripted run: a script that cannot be read ends the page
        // before the program starts, with status 2.
        const std::string& name = *settings.replay;
        std::string shown = !name.empty()        ? "the script " + trace_quoted(name)
                            : page_replays_link() ? "the link's session"
                                                  : "the script chosen on the page";
        Script script;
        try {
            std::string text = page_script(name);
            if (text.size() > script_size_limit)
                throw std::length_error("longer than " + std::to_string(script_size_limit >> 20) + " MiB");
            script = parse_script(text);
        } catch (const ScriptError& e) {
            page_refused(e.status, refusal(program_name, wrong_line(shown, e.message)));
            throw ScriptError{"cannot replay " + shown + ": " + e.message, e.status};
        } catch (const ScriptUnread& e) {
            page_refused(status_bad_script, refusal(program_name, unread(shown, e)));
            throw ScriptError{"cannot read " + shown + ": " + e.what(), status_bad_script};
        } catch (const std::length_error& e) {
            page_refused(status_bad_script, refusal(program_name, shown + " is " + e.what()));
            throw ScriptError{"cannot read " + shown + ": " + e.what(), status_bad_script};
        } catch (const std::exception& e) {
            page_refused(status_bad_script, refusal(program_name, shown + " could not be read (" + e.what() + ")"));
            throw ScriptError{"cannot read " + shown + ": " + e.what(), status_bad_script};
        }
        backend = make_replaying_backend(make_web_backend(settings), std::move(script));
    } else {
        backend = make_web_backend(settings);
    }
    if (settings.record)
        backend = make_recording_backend(std::move(backend), std::make_unique<PageSessionSink>(), "the session",
                                         program_name);
    return backend;
}

}  // namespace svc
