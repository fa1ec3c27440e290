// The native platform's choice of backend: scripted when SESTICA_SCRIPT
// names a script, else the desktop (when this build has it), recorded into
// the script SESTICA_RECORD names. SESTICA_TRACE, SESTICA_WAV and
// SESTICA_VIDEO name the trace, the speaker's WAV file and the video of
// either.
#include <cstdlib>
#include <stdexcept>

#include "files/safe_file.h"
#include "platforms/platform.h"
#include "scripted/scripted_backend.h"
#ifdef SESTICA_HAVE_DESKTOP
#include "desktop/desktop.h"
#include "scripted/script_writer.h"
#endif

namespace svc {

std::unique_ptr<Backend> make_backend(const std::string& program_name) {
    const char* script_path = std::getenv("SESTICA_SCRIPT");
    const char* trace = std::getenv("SESTICA_TRACE");
    const char* wav = std::getenv("SESTICA_WAV");
    const char* video = std::getenv("SESTICA_VIDEO");
    if (!script_path || !*script_path) {
#ifdef SESTICA_HAVE_DESKTOP
        auto desktop = make_desktop_backend(program_name, {trace ? trace : "", wav ? wav : "", video ? video : ""});
        const char* record = std::getenv("SESTICA_RECORD");
        if (record && *record) return make_recording_backend(std::move(desktop), record, program_name);
        return desktop;
#else
        throw std::runtime_error("this build has no desktop: set SESTICA_SCRIPT to run " + program_name + " scripted");
#endif
    }
    std::string text = read_script_file(script_path);
    // No output may be the script.
    claim_input(script_path, "the script");
    return make_script_backend(parse_script(text), trace ? trace : "", wav ? wav : "", video ? video : "");
}

}  // namespace svc
