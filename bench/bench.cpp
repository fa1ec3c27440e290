// Benchmarks of the services and of the clock's frame, on a backend without
// window or script. After the runs the ratios to BM_PageFloor, the least any
// frame costs, are printed with their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "clock_face.h"
#include "kit/null_backend.h"
#include "core/machine.h"
#include "kit/scaler.h"
#include "scripted/sound_render.h"
#include "services.h"

namespace {

benchmark::State* current_state = nullptr;

// Runs `body` as the main routine of a program on a fresh null backend.
void run_program_on_null(benchmark::State& state, void (*body)()) {
    svc::NullBackend backend;
    current_state = &state;
    int status = svc::run_on(backend, "bench", body);
    current_state = nullptr;
    if (status != 0) state.SkipWithError("the services stopped the routine");
}

// Clear one page of mode 9 and copy it onto the other.
void BM_PageFloor(benchmark::State& state) {
    run_program_on_null(state, [] {
        svc::set_screen_mode(9, 0, 1, 0);
        for (auto _ : *current_state) {
            svc::clear_screen();
            svc::copy_page(1, 0);
        }
    });
}
BENCHMARK(BM_PageFloor);

// One whole tarvel frame: timer, numerals, the two lines, rings, dial with
// its two masks, hands, hub and the copy onto the shown page.
void BM_ClockFrame(benchmark::State& state) {
    run_program_on_null(state, [] {
        clock_face::start_clock();
        for (auto _ : *current_state) clock_face::draw_clock_frame();
    });
}
BENCHMARK(BM_ClockFrame);

// A flood of beeps: N keys typed into a full keyboard buffer at one moment,
// each beep rendered into a scripted run's WAV (written to /dev/null), then
// the silence that ends the run. Linear in N: the time per beep stays flat
// (Complexity reports it as O(N)).
void BM_BeepFlood(benchmark::State& state) {
    const auto beeps = state.range(0);
    for (auto _ : state) {
        svc::SoundRender render;
        if (!render.open("/dev/null")) {
            state.SkipWithError("cannot open /dev/null");
            return;
        }
        for (std::int64_t i = 0; i < beeps; ++i) render.beep(1.0);
        render.silence(1.0);
        benchmark::DoNotOptimize(render.good());
    }
    state.SetComplexityN(beeps);
    state.counters["per_beep"] =
        benchmark::Counter(double(beeps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BeepFlood)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One step of the fader: a palette write and the full-screen box of mode 12.
void BM_FaderStep(benchmark::State& state) {
    run_program_on_null(state, [] {
        svc::clear_screen();
        svc::set_screen_mode(12);
        int level = 0;
        for (auto _ : *current_state) {
            svc::set_palette_register(14, 63, level, 0);
            svc::draw_line(svc::at(0, 0), svc::at(640, 480), 14, svc::LineKind::filled_box);
            level = (level + 1) & 63;
        }
    });
}
BENCHMARK(BM_FaderStep);

// One mask fill of the dial, on a page that holds a whole clock picture.
void BM_DialFill(benchmark::State& state) {
    run_program_on_null(state, [] {
        clock_face::start_clock();
        clock_face::draw_clock_frame();
        for (auto _ : *current_state) {
            svc::draw_circle(svc::at(0, 0), 96, 4);
            svc::flood_fill(svc::at(0, 0), 0, 4);
            svc::draw_circle(svc::at(0, 0), 96, 0);
        }
    });
}
BENCHMARK(BM_DialFill);

// Print text of a 12-character line, at the time line's cell.
void BM_PrintLine(benchmark::State& state) {
    run_program_on_null(state, [] {
        svc::set_screen_mode(9, 0, 1, 0);
        for (auto _ : *current_state) {
            svc::locate_cursor(21, 35);
            svc::print_text("12:34:56:550");
        }
    });
}
BENCHMARK(BM_PrintLine);

// The presenter's pixel work for one whole frame of a tarvel picture into a
// picture of the given size: 1x, 2x and 4:3 fullscreen on 1920x1080.
void BM_Present(benchmark::State& state) {
    int out_w = int(state.range(0)), out_h = int(state.range(1));
    static std::vector<std::uint8_t> pixels;
    static std::array<std::uint32_t, 16> colours{};
    run_program_on_null(state, [] {
        clock_face::start_clock();
        clock_face::draw_clock_frame();
        svc::Frame f = svc::machine().raster.frame();
        pixels.assign(f.pixels.begin(), f.pixels.end());
        for (std::size_t c = 0; c < 16; ++c)
            colours[c] = std::uint32_t(f.colours[c].r) << 18 | std::uint32_t(f.colours[c].g) << 10 |
                         std::uint32_t(f.colours[c].b) << 2;
    });
    if (pixels.size() != 640u * 350u) {
        state.SkipWithError("no clock frame was shown");
        return;
    }
    svc::Scaler scaler;
    scaler.layout(640, 350, out_w, out_h);
    std::vector<std::uint32_t> out(std::size_t(out_w) * std::size_t(out_h));
    for (auto _ : state) {
        scaler.draw(pixels.data(), colours, svc::Rect{0, 0, 640, 350}, out.data(), out_w);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Present)->Args({640, 480})->Args({1280, 960})->Args({1440, 1080})->ArgNames({"w", "h"});

// The floor of presenting: the output pixels of BM_Present's sizes written
// once, by the C library's fastest fill.
void BM_RawWrite(benchmark::State& state) {
    std::size_t n = std::size_t(state.range(0)) * std::size_t(state.range(1));
    std::vector<std::uint32_t> out(n);
    unsigned char value = 0;
    for (auto _ : state) {
        std::memset(out.data(), ++value, n * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawWrite)->Args({640, 480})->Args({1280, 960})->Args({1440, 1080})->ArgNames({"w", "h"});

// The console report, keeping each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the mean stands for the benchmark.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean") {
                times_[name] = r.GetAdjustedRealTime();
                means_.insert(name);
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !means_.count(name)) {
                times_[name] = r.GetAdjustedRealTime();
            }
        }
    }

    // Prints each goal's ratio; false when one is missed.
    bool print_ratios() const {
        auto floor = times_.find("BM_PageFloor");
        if (floor == times_.end() || floor->second <= 0) return true;
        bool met = true;
        const std::pair<const char*, double> goals[] = {
            {"BM_ClockFrame", 5}, {"BM_FaderStep", 3}, {"BM_DialFill", 0}, {"BM_PrintLine", 0},
            {"BM_Present/w:640/h:480", 0}, {"BM_Present/w:1280/h:960", 0}, {"BM_Present/w:1440/h:1080", 0}};
        std::printf("\nratio to BM_PageFloor (%.1f us):\n", floor->second / 1000);
        for (const auto& [name, goal] : goals) {
            auto t = times_.find(name);
            if (t == times_.end()) continue;
            double ratio = t->second / floor->second;
            if (goal > 0) {
                bool ok = ratio <= goal;
                met = met && ok;
                std::printf("  %-24s %7.2f  (goal <= %g: %s)\n", name, ratio, goal, ok ? "met" : "MISSED");
            } else {
                std::printf("  %-24s %7.2f\n", name, ratio);
            }
        }
        // Presenting against writing its output once, at each size.
        std::printf("\nBM_Present against BM_RawWrite of its output pixels:\n");
        for (const char* size : {"w:640/h:480", "w:1280/h:960", "w:1440/h:1080"}) {
            auto present = times_.find(std::string("BM_Present/") + size);
            auto raw = times_.find(std::string("BM_RawWrite/") + size);
            if (present == times_.end() || raw == times_.end() || raw->second <= 0) continue;
            double ratio = present->second / raw->second;
            bool goal = std::strcmp(size, "w:640/h:480") != 0;
            bool ok = ratio <= 2;
            if (goal) met = met && ok;
            std::printf("  %-14s %8.1f us / %7.1f us = %5.2f%s\n", size, present->second / 1000, raw->second / 1000,
                        ratio, goal ? (ok ? "  (goal <= 2: met)" : "  (goal <= 2: MISSED)") : "");
        }
        return met;
    }

private:
    std::map<std::string, double> times_;
    std::set<std::string> means_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.print_ratios() ? 0 : 1;
}
