// The bridge to the page's script: every call the C++ side makes into the
// page (page.js, controls.js, capture.js, which keep window.sestica and
// hold the devices), declared here once with what it promises and who
// calls it, defined in page_bridge.cpp as Emscripten's EM_JS functions. The
// page calls back through the exported sestica_* functions of
// web_backend.cpp. Strings cross in UTF-8; bytes the page hands back wait
// in sestica.handover until take_handover() copies them.
#pragma once

#include <emscripten/em_macros.h>

#include <cstdint>
#include <string>

// Each call is imported under its own name, as EM_JS declares it; the two
// that give the browser its turn (EM_ASYNC_JS) under __asyncjs__ and their
// name, by which ASYNCIFY knows them.
extern "C" {

// ------------------------------------------------------------ the handover

// The length of the bytes the page last handed over. take_handover() asks.
int web_handover_length() EM_IMPORT(web_handover_length);
// Copies those bytes to `out`, which holds web_handover_length() of them.
// take_handover() asks.
void web_handover_copy(char* out) EM_IMPORT(web_handover_copy);

// ------------------------------------------------------------ the address and the scripts

// The number of parameters of the page's address. page_parameters() asks.
int web_parameter_count() EM_IMPORT(web_parameter_count);
// Hands over parameter `i`'s name (`which` 0) or value (1), as the browser
// decoded it. page_parameters() asks.
void web_hand_parameter(int i, int which) EM_IMPORT(web_hand_parameter);
// Hands over the bytes of the script `name_utf8` names (a file of the
// site, or with no name the session of the page's link, else the one
// chosen on the page) and returns 1; or hands over the reason there is
// none and returns 0 (the server could not be reached), -1 (the server has
// no such file), -2 (none was chosen) or -3 (the link's session cannot be
// replayed). Gives the browser its turn while the file comes.
// page_script() asks, before the program starts.
int web_fetch_script(const char* name_utf8) EM_IMPORT(__asyncjs__web_fetch_script);
// 1 when the page's address holds a session to replay. page_replays_link() asks.
int web_replays_link() EM_IMPORT(web_replays_link);
// A piece of the recorded session's script, which the page appends to the
// script it saves. page_session_text() hands it over as it is written.
void web_session_text(const char* text, int size) EM_IMPORT(web_session_text);

// ------------------------------------------------------------ input and time

// The number of raw events the page has queued. PageEvents looks at every
// turn of its waits.
int web_input_waiting() EM_IMPORT(web_input_waiting);
// Takes the oldest raw event: returns its kind (0 none, 1 key, 2 motion, 3
// buttons, 4 settle, 5 focus, 6 the page ends the run, as a window closed
// ends the desktop's) and fills fields[0..8] with its time (ms of
// the page's clock), the pointer's place on the stage (device pixels) and
// on the screen, the buttons, the key's modifiers (1 Shift, 2 Ctrl, 4 Alt,
// 8 AltGr), whether a finger pressed and whether the focus came; `code` and
// `key` get the key's names, each at most `size` bytes with its NUL.
// PageEvents takes them.
int web_take_input(double* fields, char* code, char* key, int size) EM_IMPORT(web_take_input);
// Gives the browser its turn for up to `ms` milliseconds, less when an
// event is queued meanwhile or a pause ends. PageEvents::wait_until sleeps
// here, and PageEvents holds the program here while it is paused.
void web_sleep(double ms) EM_IMPORT(__asyncjs__web_sleep);
// Whether Pause holds the program now (1) or not (0). PageEvents asks at
// every look at what arrived.
int web_paused() EM_IMPORT(web_paused);
// The milliseconds the program was paused since the page opened, the
// pause going on now included: the backend's time leaves them out.
double web_paused_ms() EM_IMPORT(web_paused_ms);

// ------------------------------------------------------------ the picture

// The stage's size in device pixels, into size[0] and size[1]. PagePicture
// reads it at the start and whenever the stage settles.
void web_stage_size(int* size) EM_IMPORT(web_stage_size);
// Where the picture goes on the stage of stage_w x stage_h device pixels
// (the rectangle x, y, w, h) and how: whole multiples drawn directly, or
// enlarged to prescale_w x prescale_h first. PagePicture says so whenever
// the placement changes.
void web_place(int stage_w, int stage_h, int x, int y, int w, int h, int direct, int prescale_w, int prescale_h)
    EM_IMPORT(web_place);
// A picture of w x h RGBA pixels, of which the page copies only the
// rectangle cx, cy, cw, ch (all of it after the text screen) and draws it
// at its next refresh; or, with `text_mode`, the text screen, where the
// picture hides. `solid` is the one colour (0xRRGGBB) of a picture whose
// pixels are all of it, which the page draws as one fill, else -1.
// PagePicture::show hands over each change.
void web_present(const std::uint8_t* rgba, int w, int h, int text_mode, int cx, int cy, int cw, int ch, int solid)
    EM_IMPORT(web_present);
// A capture of w x h RGBA pixels, saved as a PNG picture (`raw`: the one
// to one). PagePicture::save hands it over.
void web_save_picture(const std::uint8_t* rgba, int w, int h, int raw) EM_IMPORT(web_save_picture);

// ------------------------------------------------------------ the speaker

// The speaker level of the page's address, which its volume control
// starts at. PageSpeaker says it once, at the start.
void web_set_volume(int volume) EM_IMPORT(web_set_volume);
// The audio context's sample rate once the browser lets the page sound,
// else 0. PageSpeaker asks before it places or hands over samples.
int web_audio_rate() EM_IMPORT(web_audio_rate);
// The audio context's clock, in seconds. PageSpeaker anchors the tones'
// placement on it.
double web_audio_time() EM_IMPORT(web_audio_time);
// `count` samples from audio sample `start` on, in place of all the page
// was given from there on. PageSpeaker posts each voice segment.
void web_play(const float* samples, int count, double start) EM_IMPORT(web_play);
// The sound recording has begun, and the page shows that it records.
// PageSpeaker says so when asked to record.
void web_sound_begun() EM_IMPORT(web_sound_begun);
// Some more of the recording's WAV sample bytes, final. PageSpeaker hands
// them over about twice a second while it records.
void web_sound_bytes(const char* bytes, int size) EM_IMPORT(web_sound_bytes);
// The recording has ended: its WAV header for all the bytes handed over,
// after which the page saves the file. PageSpeaker hands it over last.
void web_sound_ended(const char* header, int size) EM_IMPORT(web_sound_ended);

// ------------------------------------------------------------ the trace and the end

// Under ?trace the page keeps the last `lines` lines in
// window.sestica.trace. PageTrace says so once, at the start.
void web_trace_window(int lines) EM_IMPORT(web_trace_window);
// One line of the run's trace, without its newline, to the console and
// window.sestica.trace. PageTrace hands each over in the trace's order.
void web_trace(const char* line) EM_IMPORT(web_trace);
// The program has ended with `status` (kit/status.h): the page shows what
// that status means and takes no more input. The backend's finish() says
// it.
void web_finish(int status) EM_IMPORT(web_finish);
// The program did not start, with `status`, for the reason the page says
// in `sentence_utf8`. page_refused() says it.
void web_refused(int status, const char* sentence_utf8) EM_IMPORT(web_refused);

}  // extern "C"

namespace svc::web {

// The bytes the page handed over last (sestica.handover), copied.
std::string take_handover();

}  // namespace svc::web
