// The picture on the page: each frame to the canvas with id "screen" in
// the canvas's RGBA, only the part that changed, with the one colour of a
// picture that has only one, which the page draws as one fill of its
// place; the picture's place on the page's stage (web/page.h's rules),
// told the page whenever it changes; and the captures of the picture shown
// (Ctrl+F5 and the page's buttons). The frame is the one the services keep
// (kit/kept_frame.h), with the part that changed said: nothing is copied
// or compared here, its pixels are looked through for one colour only when
// they changed, and a picture of one colour is handed over as that colour
// alone.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/backend.h"
#include "web/page.h"

namespace svc::web {

class PagePicture {
public:
    // Reads the stage's size; the picture is placed when the first comes.
    PagePicture();

    // Draws `frame` on the canvas, or hides the picture for the text
    // screen. The backend's show() hands over every frame.
    void show(const Frame& frame);

    // The stage settled (its size may have changed): the picture is placed
    // anew if its place changed, or once a picture comes while the text
    // screen shows. PageEvents calls it at the page's settle event.
    void stage_settled();

    // Where the picture is on the stage, for the pointer's rules
    // (PageInput).
    const PageView& view() const { return view_; }

    // Saves the picture shown, at 4:3 in the capture size or (raw) one to
    // one, through the page. False while the text screen shows or before
    // any picture. The page's keys and buttons (sestica_save_picture).
    bool save(bool raw);

    // The run has ended: its frame is the services' no longer, and no
    // capture is made of it. The backend's finish() says so.
    void ended() { held_ = false; }

private:
    // The colour number every pixel of `frame` is, or -1.
    static int one_number(const Frame& frame);
    // The stage's size now; true when the picture's placement changed.
    bool read_stage();
    void place();

    PageView view_;
    bool unplaced_ = true;  // the page has not been told the picture's place yet
    bool text_ = true;      // the text screen shows
    bool held_ = false;     // shown_ is a graphics frame of this run
    Frame shown_;           // the last graphics frame, its pixels the services'
    std::vector<std::uint32_t> rgba_;  // the canvas's pixels as last handed over
    int one_number_ = -1;              // shown_'s one colour number, or -1
};

}  // namespace svc::web
