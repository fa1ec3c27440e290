// The VGA raster: screen modes, pages, the colour table, drawing and text.
//
// Pure state and arithmetic, no devices: the machine around it decides when
// a picture is shown. Pixels hold colour numbers 0..15, one byte each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/backend.h"
#include "services.h"

namespace svc {

// The console font's glyphs, a byte a row, bit 7 the leftmost pixel: cells
// of 8x14 (mode 9 and the text screen) and 8x16 (mode 12).
extern const std::uint8_t glyphs_8x14[256][14];
extern const std::uint8_t glyphs_8x16[256][16];

class Raster {
public:
    explicit Raster(int video_memory_kib = 256);

    // Set screen mode. Throws IllegalFunctionCall for a mode or page the
    // adapter lacks; on success the screen is cleared and reset.
    void set_mode(int mode, int colour_switch, int active_page, int visual_page);

    void clear();
    void locate(int row, int column);
    // Prints and returns the cell (row, column) where the text started.
    std::pair<int, int> print(std::string_view text);

    void set_window(double x1, double y1, double x2, double y2, bool downward);
    void line(Point first, Point second, int colour, LineKind kind);
    void circle(Point centre, double radius, int colour);
    void fill(Point start, int paint, int border);
    void copy(int source, int destination);

    // OUT to a port; returns the palette register completed by this write.
    std::optional<int> out(int port, int value);

    // What the visual page shows now.
    Frame frame() const;

    // Inspection, for the machine and the tests.
    int mode() const { return mode_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int rows() const { return rows_; }
    int columns() const { return 80; }
    int active_page() const { return active_; }
    int visual_page() const { return visual_; }
    int page_count() const { return int(pages_.size()); }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    std::pair<double, double> last_point() const { return {last_x_, last_y_}; }
    std::uint8_t pixel(int page, int x, int y) const;
    Rgb dac(int index) const { return dac_[std::size_t(index & 255)]; }
    int register_of(int colour) const;
    // True when the last operation changed what the visual page shows.
    bool touches_visual() const { return active_ == visual_; }

private:
    struct Pixel {
        int x, y;
    };
    int resolve_colour(int colour) const;
    std::pair<double, double> absolute(Point p, double from_x, double from_y) const;
    Pixel to_pixel(double x, double y) const;
    void require_graphics(const char* what) const;
    void bresenham(Pixel a, Pixel b, std::uint8_t c);
    void filled_rect(Pixel a, Pixel b, std::uint8_t c);
    void glyph(int row, int column, std::uint8_t byte);
    void new_line();
    // Cursor to row 1, column 1; last point to the centre of the screen.
    void home();

    int memory_kib_;
    int mode_ = 0;
    int width_ = 640, height_ = 400, rows_ = 25, cell_height_ = 16;
    int active_ = 0, visual_ = 0;
    std::vector<std::vector<std::uint8_t>> pages_;
    std::array<Rgb, 256> dac_{};
    int dac_index_ = 0, dac_component_ = 0;
    std::array<int, 3> dac_pending_{};
    int row_ = 1, column_ = 1;
    double last_x_ = 0, last_y_ = 0;
    bool window_ = false;
    double wx1_ = 0, wy1_ = 0, wx2_ = 0, wy2_ = 0;
    bool downward_ = false;
    struct FillSeed {
        int x, y;
        int left, right;  // the ends of its run where the scan that found it saw them; -1 if not
        int parent_y, parent_left, parent_right;  // the span the seed was found from
    };
    struct FillSpan {
        int y, left, right;
    };
    std::vector<FillSeed> fill_todo_;   // the fill's work list, kept between fills
    std::vector<FillSpan> fill_spans_;  // the spans the fill has marked
    struct Offset {
        int dx, dy;
    };
    struct CircleShape {
        double a = -1, b = -1;  // semi-axes in pixels
        int reach_x = 0, reach_y = 0;  // the largest |dx| and |dy| of the points
        std::vector<Offset> offsets;   // each point once
        int width = 0;                 // the row length `steps` are made for
        std::vector<std::ptrdiff_t> steps;  // the points as dy * width + dx
    };
    // The outline points of a circle's shape, relative to its centre, with
    // their steps in the page for rows of the current width.
    const CircleShape& circle_shape(double a, double b);
    std::array<CircleShape, 16> circle_shapes_{};  // recently drawn shapes
    CircleShape circle_scratch_;                   // a shape too large to keep
    std::size_t circle_next_ = 0;
};

}  // namespace svc
