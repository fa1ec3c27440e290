// Fuzzes the VGA raster with a stream of drawing requests of arbitrary
// arguments: modes and pages, world windows, lines, boxes, circles, fills,
// page copies, text and port writes. A request the platform cannot do may
// only end in IllegalFunctionCall; every pixel keeps a colour number 0..15.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "core/errors.h"
#include "core/raster.h"

const char* const fuzz_support::target_name = "fuzz_raster";

namespace {

using fuzz_support::require;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    int small() { return std::int8_t(byte()); }
    // Mostly screen-sized values; now and then any double at all.
    double number() {
        std::uint8_t kind = byte();
        if (kind < 0xF0) return double(std::int16_t(byte() | byte() << 8)) / ((kind & 3) + 1);
        double v = 0;
        std::uint8_t raw[8];
        for (auto& b : raw) b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    svc::Point point() {
        bool relative = byte() & 1;
        double x = number(), y = number();
        return {x, y, relative};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    // One raster of each memory size for the whole run, put back into the
    // state of a new one (mode 0) for each input: its pages are not
    // allocated and faulted in again every time.
    static svc::Raster large(256), small(64);
    svc::Raster& raster = in.byte() & 1 ? large : small;
    raster.set_mode(0, 0, 0, 0);
    int requests = 0;
    while (in.size > 0 && ++requests <= 256) {
        try {
            switch (in.byte() % 11) {
            case 0: {
                static const int modes[] = {0, 9, 12, 1, 13};
                int mode = modes[in.byte() % 5];
                raster.set_mode(mode, in.small(), in.small() % 3, in.small() % 3);
                break;
            }
            case 1: raster.clear(); break;
            case 2: raster.set_window(in.number(), in.number(), in.number(), in.number(), in.byte() & 1); break;
            case 3: {
                svc::Point a = in.point(), b = in.point();
                raster.line(a, b, in.small() % 18, svc::LineKind(in.byte() % 3));
                break;
            }
            case 4: {
                svc::Point c = in.point();
                raster.circle(c, in.number(), in.small() % 18);
                break;
            }
            case 5: {
                svc::Point s = in.point();
                raster.fill(s, in.small() % 18, in.small() % 18);
                break;
            }
            case 6: raster.copy(in.small() % 3, in.small() % 3); break;
            case 7: raster.locate(in.small(), in.byte()); break;
            case 8: {
                std::string text(in.byte() % 100, 'x');
                for (char& ch : text) ch = char(in.byte());
                raster.print(text);
                break;
            }
            case 9: raster.out(0x3C8 + in.small() % 3, in.byte()); break;
            default: (void)raster.frame(); break;
            }
        } catch (const svc::IllegalFunctionCall& e) {
            require(!e.detail.empty(), "an Illegal function call that does not say why");
        }
    }
    // A sparse grid of every page: the colours are checked where they are
    // stored, and the check costs no more than a few requests.
    for (int page = 0; page < raster.page_count(); ++page)
        for (int y = 0; y < raster.height(); y += 13)
            for (int x = 0; x < raster.width(); x += 11)
                require(raster.pixel(page, x, y) <= 15, "a pixel outside 0..15");
    return 0;
}
