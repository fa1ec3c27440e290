// The page's raw events into the machine's input, and the waits.
#include "web/page_events.h"

#include <utility>

#include "web/page_bridge.h"

namespace svc::web {

PageEvents::PageEvents(PagePicture& picture, std::function<double()> now, double start_ms,
                       std::function<void()> at_look)
    : picture_(picture), now_(std::move(now)), start_ms_(start_ms), at_look_(std::move(at_look)),
      input_(picture.view()) {}

// A wait ends when input comes or at its time, by the desktop's rules: a
// short one (a mouse driver request's) is one look at what arrived; a
// longer one sleeps. What arrived reaches the page only in a turn of the
// browser's event loop, so a look gives the browser its turn, at most once
// a millisecond, as the desktop asks its window system while a program
// polls.
void PageEvents::wait_until(double t) {
    for (bool last = false;;) {
        take_raw_input();
        at_look_();
        double left = t - now_();
        if (last || !inputs_.empty() || left <= 0) return;
        last = left < short_wait;
        if (last && now_() - turned_ < look_interval) return;
        web_sleep(left * 1000.0);
        turned_ = now_();
    }
}

// Input is taken as soon as it has arrived. A tap's press and release
// often arrive together; the mouse driver shows such a tap to the
// program's next requests.
bool PageEvents::next(InputEvent& event) {
    take_raw_input();
    if (inputs_.empty()) return false;
    event = std::move(inputs_.front());
    inputs_.pop_front();
    return true;
}

// A settling may follow a change of the stage: the picture is placed anew.
// Pause holds the program here, in whichever call looked, as the BIOS held
// it, until the key that ends the pause (the page's, never the program's).
void PageEvents::take_raw_input() {
    while (web_paused()) web_sleep(paused_look_ms);
    if (!web_input_waiting()) return;
    double fields[9];
    char code[64], key[64];
    while (int kind = web_take_input(fields, code, key, int(sizeof code))) {
        PageEvent e;
        e.time = (fields[0] - start_ms_) / 1000.0;
        e.x = fields[1];
        e.y = fields[2];
        e.screen_x = int(fields[3]);
        e.screen_y = int(fields[4]);
        e.buttons = int(fields[5]);
        int mods = int(fields[6]);
        e.touch = fields[7] != 0;
        e.gained = fields[8] != 0;
        switch (kind) {
        case 1:
            e.kind = PageEvent::Kind::key;
            e.key = {code, key, bool(mods & 1), bool(mods & 2), bool(mods & 4), bool(mods & 8)};
            break;
        case 2: e.kind = PageEvent::Kind::motion; break;
        case 3: e.kind = PageEvent::Kind::buttons; break;
        case 4: e.kind = PageEvent::Kind::settle; break;
        case 5: e.kind = PageEvent::Kind::focus; break;
        case 6: inputs_.push_back(InputEvent::quit_with(0)); continue;
        default: continue;
        }
        input_.take(e, inputs_);
        if (e.kind == PageEvent::Kind::settle) picture_.stage_settled();
    }
}

}  // namespace svc::web
