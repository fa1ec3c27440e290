// The page's input: the raw events its script queues (keys, the pointer,
// the stage settling, the focus), taken as soon as they have arrived and
// made the machine's input by the page's rules (web/page.h); and the
// waits, which give the browser its turn, as the desktop's give the window
// system theirs.
#pragma once

#include <deque>
#include <functional>

#include "kit/backend.h"
#include "web/page.h"
#include "web/page_picture.h"

namespace svc::web {

class PageEvents {
public:
    // `picture` is placed anew when the stage settles; `now` gives backend
    // time, whose 0 is `start_ms` on the page's clock; `at_look` runs at
    // every look at what arrived (the speaker's housework).
    PageEvents(PagePicture& picture, std::function<double()> now, double start_ms, std::function<void()> at_look);

    // Returns once now() >= t, or earlier as soon as input waits. The
    // backend's wait_until and frame waits.
    void wait_until(double t);

    // The oldest input waiting; false if none. The backend's next_input.
    bool next(InputEvent& event);

    // The picture is the text screen (true) or a graphics frame, as the
    // backend's show() last showed: motions over the hidden picture are no
    // moves, and the pointer settles when a graphics frame appears.
    void text_screen(bool text) { input_.text_screen(text, now_()); }

private:
    // Translates what the page has queued into the machine's input.
    void take_raw_input();

    PagePicture& picture_;
    std::function<double()> now_;
    double start_ms_;
    std::function<void()> at_look_;
    PageInput input_;
    std::deque<InputEvent> inputs_;
    double turned_ = -1;  // when the browser last had its turn
    // While paused the program looks again at least this often (the end of
    // a pause wakes it at once).
    static constexpr double paused_look_ms = 1000;
};

}  // namespace svc::web
