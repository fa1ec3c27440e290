// The page's placement and input rules.
#include "web/page.h"

#include <string>
#include <utility>

namespace svc::web {

bool PageView::stage(int w, int h) {
    // A repeated size returns before any work, so false covers both an unchanged size and a new
    // size that leaves the placement as it was.
    if (w == stage_w_ && h == stage_h_) return false;
    stage_w_ = w;
    stage_h_ = h;
    return place();
}

bool PageView::frame(int w, int h) {
    if (w == frame_w_ && h == frame_h_) return false;
    frame_w_ = w;
    frame_h_ = h;
    return place();
}

bool PageView::place() {
    Rect r = picture_rect(stage_w_, stage_h_, frame_w_, frame_h_, false);
    Scaling s = scaling_for(r, frame_w_, frame_h_);
    // A new frame size can keep the same rectangle yet need other scaling, so comparing the
    // rectangle alone would miss it.
    bool changed = !(r == picture_) || s.direct != scaling_.direct || s.prescale_w != scaling_.prescale_w ||
                   s.prescale_h != scaling_.prescale_h;
    picture_ = r;
    scaling_ = s;
    return changed;
}

void PageInput::text_screen(bool text, double now) {
    // Only the step from text to graphics settles; later graphics frames pass false again and
    // leave the pointer alone.
    if (text_ && !text) pointer_.settle(now);
    text_ = text;
}

void PageInput::take(const PageEvent& e, std::deque<InputEvent>& out) {
    switch (e.kind) {
    case PageEvent::Kind::key:
        for (std::string& text : key_texts(e.key)) out.push_back(InputEvent::key_text(std::move(text)));
        break;
    case PageEvent::Kind::motion: {
        if (text_) break;
        Pixel pixel = pixel_at(view_.picture(), view_.frame_width(), view_.frame_height(), e.x, e.y);
        if (auto moved = pointer_.motion(e.time, e.screen_x, e.screen_y, pixel))
            out.push_back(InputEvent::moved(moved->x, moved->y));
        break;
    }
    case PageEvent::Kind::buttons: {
        int now = e.buttons & 7;
        // Each changed button is reported separately, lowest bit first: held 1, now 6 differ in 7,
        // giving a release of 1, then presses of 2 and 4.
        for (int bit = 1; bit <= 4; bit <<= 1) {
            if ((now ^ buttons_) & bit) {
                if (auto word = pointer_.button(e.time, bit, now & bit, e.touch))
                    out.push_back(InputEvent::buttons_held(*word));
            }
        }
        // Stored even when the filter returned no word, so the next comparison is against the
        // page's last report.
        buttons_ = now;
        break;
    }
    case PageEvent::Kind::settle: pointer_.settle(e.time); break;
    case PageEvent::Kind::focus:
        pointer_.focus(e.gained, e.time);
        if (e.gained) pointer_.settle(e.time);
        break;
    }
}

}  // namespace svc::web
