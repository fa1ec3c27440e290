// The page's side of each bridge call (page_bridge.h), and what the
// platform asks of the page beside the backend (web_backend.h): its
// address's parameters, a script to replay, the recorded session, the end
// of a program that does not start. Those are the calls that bring this
// file into a link: an EM_JS call alone is an import, which pulls no file
// out of a library.
#include "web/page_bridge.h"

#include <emscripten.h>

#include <stdexcept>

#include "web/web_backend.h"

// Bytes whose length only the page knows cross in two steps: a call leaves them in
// sestica.handover, then take_handover() asks their length, makes room and has them copied into
// the C++ heap. There is one such slot, so each call that fills it must be followed by
// take_handover() before the next one overwrites it. The other calls pass numbers, or addresses
// the script reads or writes in the heap.
EM_JS(int, web_handover_length, (), { return sestica.handover.length; });
EM_JS(void, web_handover_copy, (char* out), { HEAPU8.set(sestica.handover, out); });

EM_JS(int, web_parameter_count, (), { return [...new URLSearchParams(location.search)].length; });
// The address is parsed again at each call, so `i` means the same parameter only while the query
// stays unchanged. Repeated names stay separate: ?a=1&a=2 gives two entries.
EM_JS(void, web_hand_parameter, (int i, int which), {
  sestica.handover = new TextEncoder().encode([...new URLSearchParams(location.search)][i][which]);
});
EM_ASYNC_JS(int, web_fetch_script, (const char* name_utf8), {
  const name = UTF8ToString(name_utf8);
  try {
    sestica.handover = await sestica.captures.scriptBytes(name);
    return 1;
  } catch (error) {
    // The reason goes into the same slot as a script would, so only the returned number tells
    // which of the two the bytes are.
    sestica.handover = new TextEncoder().encode(String(error && error.message ? error.message : error));
    return error && error.missing ? -1 : error && error.unchosen ? -2 : error && error.link ? -3 : 0;
  }
});
EM_JS(int, web_replays_link, (), { return sestica.share && sestica.share.inLink() ? 1 : 0; });
EM_JS(void, web_session_text, (const char* text, int size), {
  sestica.captures.sessionText(HEAPU8.slice(text, text + size));
});

EM_JS(int, web_input_waiting, (), { return sestica.inputs.length; });
// `fields` is a byte address, and shifting it by 3 gives the index of a double: 4096 becomes 512.
// The caller needs room for nine. `| 0` turns a member the event lacks into 0. An empty queue
// returns 0 and writes nothing, which ends the loop in PageEvents::take_raw_input().
EM_JS(int, web_take_input, (double* fields, char* code, char* key, int size), {
  const e = sestica.inputs.shift();
  if (!e) return 0;
  const f = fields >> 3;
  HEAPF64[f] = e.t;
  HEAPF64[f + 1] = e.x || 0;
  HEAPF64[f + 2] = e.y || 0;
  HEAPF64[f + 3] = e.screenX | 0;
  HEAPF64[f + 4] = e.screenY | 0;
  HEAPF64[f + 5] = e.buttons | 0;
  HEAPF64[f + 6] = e.mods | 0;
  HEAPF64[f + 7] = e.touch ? 1 : 0;
  HEAPF64[f + 8] = e.gained ? 1 : 0;
  stringToUTF8(e.code || "", code, size);
  stringToUTF8(e.key || "", key, size);
  return e.kind;
});
EM_ASYNC_JS(void, web_sleep, (double ms), { await sestica.sleep(ms); });
EM_JS(int, web_paused, (), { return sestica.paused ? 1 : 0; });
EM_JS(double, web_paused_ms, (), { return sestica.pausedMs(); });

EM_JS(void, web_stage_size, (int* size), {
  const [w, h] = sestica.stageSize();
  HEAP32[size >> 2] = w;
  HEAP32[(size >> 2) + 1] = h;
});
EM_JS(void, web_place, (int stage_w, int stage_h, int x, int y, int w, int h, int direct, int prescale_w,
                        int prescale_h), {
  sestica.place({stageW: stage_w, stageH: stage_h, x: x, y: y, w: w, h: h, direct: !!direct,
                 prescaleW: prescale_w, prescaleH: prescale_h});
});
// subarray is a view of the heap, not a copy, so the pixels hold only during this call;
// PagePicture rewrites them for later frames. Black is colour 0, hence the test for `solid >= 0`.
EM_JS(void, web_present, (const std::uint8_t* rgba, int w, int h, int text_mode, int cx, int cy, int cw, int ch,
                          int solid), {
  sestica.present(text_mode ? null : HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, {x: cx, y: cy, w: cw, h: ch},
                  solid >= 0 ? solid : null);
});
// slice copies, as PagePicture::save() frees its pixels on returning.
EM_JS(void, web_save_picture, (const std::uint8_t* rgba, int w, int h, int raw), {
  sestica.captures.picture(HEAPU8.slice(rgba, rgba + w * h * 4), w, h, !!raw);
});

EM_JS(void, web_set_volume, (int volume), { sestica.setVolume(volume); });
EM_JS(int, web_audio_rate, (), { return sestica.audioRate(); });
EM_JS(double, web_audio_time, (), { return sestica.audioTime(); });
// The shift by 2 turns a byte address into a float index, and `count` is added after it: address
// 4096 with 100 samples reads floats 1024 to 1123.
EM_JS(void, web_play, (const float* samples, int count, double start), {
  sestica.play(HEAPF32.slice(samples >> 2, (samples >> 2) + count), start);
});
EM_JS(void, web_sound_begun, (), { sestica.captures.soundBegun(); });
EM_JS(void, web_sound_bytes, (const char* bytes, int size), {
  sestica.captures.soundBytes(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, web_sound_ended, (const char* header, int size), {
  sestica.captures.soundEnded(HEAPU8.slice(header, header + size));
});

EM_JS(void, web_trace_window, (int lines), { sestica.traceWindow = lines; });
EM_JS(void, web_trace, (const char* line), { sestica.traceLine(UTF8ToString(line)); });
EM_JS(void, web_finish, (int status), { sestica.finish(status); });
EM_JS(void, web_refused, (int status, const char* sentence_utf8), {
  sestica.refuse(status, UTF8ToString(sentence_utf8));
});

namespace svc {

namespace web {

std::string take_handover() {
    std::string bytes(std::size_t(web_handover_length()), '\0');
    // The slot is not emptied, so a second call returns the same bytes.
    if (!bytes.empty()) web_handover_copy(bytes.data());
    return bytes;
}

}  // namespace web

std::vector<std::pair<std::string, std::string>> page_parameters() {
    std::vector<std::pair<std::string, std::string>> parameters;
    for (int i = 0, n = web_parameter_count(); i < n; ++i) {
        web_hand_parameter(i, 0);
        std::string name = web::take_handover();
        // The name must be taken before this call, which replaces it with the value.
        web_hand_parameter(i, 1);
        parameters.emplace_back(std::move(name), web::take_handover());
    }
    return parameters;
}

std::string page_script(const std::string& name) {
    int fetched = web_fetch_script(name.c_str());
    std::string bytes = web::take_handover();
    if (fetched == 1) return bytes;
    using Why = ScriptUnread::Why;
    // The bytes are the reason here and become the exception's text; 0 falls through to unfetched.
    throw ScriptUnread(fetched == -1   ? Why::not_on_site
                       : fetched == -2 ? Why::none_chosen
                       : fetched == -3 ? Why::bad_link
                                       : Why::unfetched,
                       bytes);
}

bool page_replays_link() { return web_replays_link() != 0; }

void page_session_text(std::string_view text) {
    // The size goes along because a string_view need not end in a NUL.
    if (!text.empty()) web_session_text(text.data(), int(text.size()));
}

void page_refused(int status, const std::string& sentence) { web_refused(status, sentence.c_str()); }

}  // namespace svc
