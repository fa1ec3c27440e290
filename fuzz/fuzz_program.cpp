// Fuzzes a whole run: a fuzzed script drives a real program (its source
// compiled in unchanged, its main() renamed to fuzzed_program_main by the
// build) on the scripted backend's virtual time. This file supplies the
// run_program that the program's main() calls.
//
// A script that cannot be read ends the input. A script that is read runs
// to its end: only the platform's own ends may come out of the run (End
// program, the script's stop, a snap that cannot be written, Illegal
// function call; any other exception escapes and is a finding), and the
// backend's contract holds throughout: time never goes back, frames come
// at most one a frame slot with colour numbers 0..15, tones arrive in order
// and never overlap. The run is cut at a horizon of virtual time, and snaps
// go to a scratch folder of this process.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "checked_backend.h"
#include "fuzz_support.h"
#include "core/machine.h"
#include "scripted/script_reader.h"
#include "scripted/scripted_backend.h"
#include "services.h"

int fuzzed_program_main(int argc, char** argv);

const char* const fuzz_support::target_name = "fuzz_program";

namespace {

using fuzz_support::require;

bool is_clock(std::string_view program) { return program == "tarvel" || program == "quimbo"; }
bool is_fader(std::string_view program) { return program == "serpak" || program == "gindle"; }

// Virtual seconds a run may take. The clocks and the faders show a frame
// every slot, the piano and the dice mostly wait on the keyboard; each
// horizon keeps an input well under a second of real time.
double horizon_for(std::string_view program) { return is_clock(program) ? 1.5 : is_fader(program) ? 8 : 20; }

// The display memory the program's screen mode needs: mode 9 with two pages
// for the clocks, mode 12 for the others.
int needed_kib(std::string_view program) { return is_clock(program) ? 256 : 150; }

// Snaps written by one input; each is a whole PNG.
constexpr int snaps_per_input = 2;

std::filesystem::path scratch;
const svc::Script* current_script = nullptr;
std::string program_name;
// Whether the current input's run keeps a snap that cannot be written.
bool failing_snap = false;

// The script as this process runs it: events up to the horizon, then a
// stop; the first snaps to a file in the scratch folder (those whose path
// names a folder, to one that does not exist), the rest left out.
svc::Script bounded(svc::Script script, double horizon) {
    std::vector<svc::ScriptEvent> kept;
    int snaps = 0;
    for (svc::ScriptEvent& e : script.events) {
        if (e.time >= horizon) break;
        if (e.kind == svc::ScriptEvent::Kind::snap) {
            if (++snaps > snaps_per_input) continue;
            bool fails = e.text.find('/') != std::string::npos;
            failing_snap = failing_snap || fails;
            e.text = fails ? "missing/snap.png" : "snap.png";
        }
        kept.push_back(std::move(e));
    }
    svc::ScriptEvent stop;
    stop.time = horizon;
    stop.kind = svc::ScriptEvent::Kind::stop;
    stop.line = 1;
    kept.push_back(stop);
    script.events = std::move(kept);
    return script;
}

}  // namespace

namespace svc {

// The run of the program's main(), on the current input's script.
int run_program(const char* name, void (*main_routine)(), int, char**) {
    require(current_script != nullptr, "run_program outside an input");
    program_name = name;
    fuzz_support::CheckedBackend backend(make_script_backend(bounded(*current_script, horizon_for(name)), ""));
    // Snaps stay inside the working folder: the run works in the scratch
    // folder, and the fuzzer's own folder is back before it writes.
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(here >= 0 && chdir(scratch.c_str()) == 0, "cannot work in the scratch folder");
    int status = run_on(backend, name, main_routine);
    require(fchdir(here) == 0, "cannot go back to the fuzzer's folder");
    close(here);
    return status;
}

}  // namespace svc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzz_support::scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    svc::Script script;
    try {
        script = svc::parse_script(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const svc::ScriptError&) {
        return 0;
    }
    current_script = &script;
    failing_snap = false;
    char program[] = "fuzzed";
    char* argv[] = {program, nullptr};
    int status = fuzzed_program_main(1, argv);
    current_script = nullptr;
    // 0: End program or the stop; 5: Illegal function call, which only a
    // display too small for the program's mode gives; any other status only
    // from a snap that cannot be written.
    require(status == svc::status_ended || status == svc::status_illegal_function_call || failing_snap, "a run that ended in no way of the platform");
    require(status != svc::status_illegal_function_call || script.video_memory_kib < needed_kib(program_name),
            "an Illegal function call on a display with the memory its mode needs");
    return 0;
}
