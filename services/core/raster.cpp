// The VGA raster: modes 0, 9 and 12, their pages, the colour table and the
// text grid, all on byte-per-pixel pages. Lines, boxes and circles are in
// raster_shapes.cpp, the border fill in raster_fill.cpp.
#include "core/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors.h"

namespace svc {

namespace {

// The 16 colours every mode starts with.
constexpr std::array<Rgb, 16> start_colours{{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

// In mode 9 (and the text screen) the attribute controller sends colour 6 to
// register 20 and colours 8..15 to registers 56..63, as the EGA did.
constexpr std::array<int, 16> ega_registers{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Register k of the EGA's 64 colours: bits rgbRGB, capitals worth 42, small 21.
Rgb ega_colour(int k) {
    auto level = [k](int high, int low) {
        return std::uint8_t(((k >> high) & 1) * 42 + ((k >> low) & 1) * 21);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

// The eight pixels of each byte of a glyph row: colour 15 where a bit is
// set, the leftmost pixel from bit 7.
constexpr std::array<std::array<std::uint8_t, 8>, 256> glyph_rows = [] {
    std::array<std::array<std::uint8_t, 8>, 256> rows{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x) rows[std::size_t(bits)][std::size_t(x)] = (bits & (0x80 >> x)) ? 15 : 0;
    return rows;
}();

}  // namespace

Raster::Raster(int video_memory_kib) : memory_kib_(video_memory_kib) {
    set_mode(0, 0, 0, 0);
}

void Raster::set_mode(int mode, int colour_switch, int active_page, int visual_page) {
    if (colour_switch < 0 || colour_switch > 255) illegal("colour switch out of range");
    int pages = 0;
    int width = 640, height = 0, rows = 0, cell = 0;
    switch (mode) {
    case 0: pages = 1; height = 400; rows = 25; cell = 16; break;
    case 9:
        // A page of mode 9 takes 112000 bytes: two fit in 256 KiB, one in less.
        pages = memory_kib_ >= 256 ? 2 : 1;
        height = 350; rows = 25; cell = 14;
        break;
    case 12:
        pages = memory_kib_ * 1024 >= 640 * 480 / 2 ? 1 : 0;
        height = 480; rows = 30; cell = 16;
        break;
    default: illegal("no screen mode " + std::to_string(mode));
    }
    if (pages == 0) illegal("mode 12 needs more display memory");
    if (active_page < 0 || active_page >= pages || visual_page < 0 || visual_page >= pages)
        illegal("mode " + std::to_string(mode) + " has no such page");
    mode_ = mode;
    width_ = width;
    height_ = height;
    rows_ = rows;
    cell_height_ = cell;
    active_ = active_page;
    visual_ = visual_page;
    // Every page blank once; the storage of the pages before is reused.
    pages_.resize(std::size_t(pages));
    for (auto& page : pages_) page.assign(std::size_t(width * height), std::uint8_t{0});
    for (int k = 0; k < 64; ++k) dac_[std::size_t(k)] = ega_colour(k);
    for (int k = 64; k < 256; ++k) dac_[std::size_t(k)] = {};
    std::copy(start_colours.begin(), start_colours.end(), dac_.begin());
    dac_index_ = dac_component_ = 0;
    window_ = false;
    home();
}

void Raster::clear() {
    auto& page = pages_[std::size_t(active_)];
    std::memset(page.data(), 0, page.size());
    home();
}

void Raster::home() {
    row_ = column_ = 1;
    // The last point goes to the centre pixel, expressed in the current units.
    double cx = width_ / 2, cy = height_ / 2;
    if (window_) {
        last_x_ = wx1_ + cx * (wx2_ - wx1_) / (width_ - 1);
        last_y_ = downward_ ? wy1_ + cy * (wy2_ - wy1_) / (height_ - 1)
                            : wy2_ - cy * (wy2_ - wy1_) / (height_ - 1);
    } else {
        last_x_ = cx;
        last_y_ = cy;
    }
}

void Raster::locate(int row, int column) {
    if (row < 1 || row > rows_ || column < 1 || column > 80) illegal("no such text cell");
    row_ = row;
    column_ = column;
}

void Raster::new_line() {
    column_ = 1;
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // Scroll the text grid up by one row of cells; the bottom row is blank.
    auto& page = pages_[std::size_t(active_)];
    std::size_t shift = std::size_t(cell_height_ * width_);
    std::memmove(page.data(), page.data() + shift, page.size() - shift);
    std::memset(page.data() + page.size() - shift, 0, shift);
}

void Raster::glyph(int row, int column, std::uint8_t byte) {
    auto& page = pages_[std::size_t(active_)];
    const std::uint8_t* bits = cell_height_ == 14 ? glyphs_8x14[byte] : glyphs_8x16[byte];
    std::uint8_t* at = page.data() + std::size_t(((row - 1) * cell_height_) * width_ + (column - 1) * 8);
    for (int y = 0; y < cell_height_; ++y, at += width_) std::memcpy(at, glyph_rows[bits[y]].data(), 8);
}

std::pair<int, int> Raster::print(std::string_view text) {
    std::pair<int, int> start{row_, column_};
    for (char ch : text) {
        if (column_ > 80) new_line();
        glyph(row_, column_, std::uint8_t(ch));
        ++column_;
    }
    new_line();
    return start;
}

void Raster::set_window(double x1, double y1, double x2, double y2, bool downward) {
    require_graphics("world window");
    if (x1 == x2 || y1 == y2 || !std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) ||
        !std::isfinite(y2))
        illegal("empty world window");
    // The corners are kept as given: reversed ones mirror the picture.
    wx1_ = x1;
    wx2_ = x2;
    wy1_ = y1;
    wy2_ = y2;
    downward_ = downward;
    window_ = true;
}

void Raster::require_graphics(const char* what) const {
    if (mode_ == 0) illegal(std::string(what) + " needs a graphics mode");
}

int Raster::register_of(int colour) const {
    return mode_ == 12 ? colour : ega_registers[std::size_t(colour & 15)];
}

int Raster::resolve_colour(int colour) const {
    if (colour == default_colour) return 15;
    if (colour < 0 || colour > 15) illegal("colour " + std::to_string(colour) + " out of range");
    return colour;
}

void Raster::copy(int source, int destination) {
    int pages = page_count();
    if (source < 0 || source >= pages || destination < 0 || destination >= pages) illegal("no such page to copy");
    if (source != destination) pages_[std::size_t(destination)] = pages_[std::size_t(source)];
}

std::optional<int> Raster::out(int port, int value) {
    if (port < 0 || port > 0xFFFF || value < 0 || value > 255) illegal("port or value out of range");
    if (port == 0x3C8) {
        dac_index_ = value;
        dac_component_ = 0;
    } else if (port == 0x3C9) {
        // The DAC takes six bits a component; a register is set by its third write.
        dac_pending_[std::size_t(dac_component_)] = value & 63;
        if (++dac_component_ == 3) {
            int done = dac_index_;
            dac_[std::size_t(done)] = {std::uint8_t(dac_pending_[0]), std::uint8_t(dac_pending_[1]),
                                       std::uint8_t(dac_pending_[2])};
            dac_component_ = 0;
            dac_index_ = (dac_index_ + 1) & 255;
            return done;
        }
    }
    return std::nullopt;
}

std::uint8_t Raster::pixel(int page, int x, int y) const {
    if (page < 0 || page >= page_count() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pages_[std::size_t(page)][std::size_t(y * width_ + x)];
}

Frame Raster::frame() const {
    Frame f;
    f.width = width_;
    f.height = height_;
    f.text_mode = mode_ == 0;
    f.pixels = pages_[std::size_t(visual_)];
    for (int c = 0; c < 16; ++c) f.colours[std::size_t(c)] = dac_[std::size_t(register_of(c))];
    return f;
}

}  // namespace svc
