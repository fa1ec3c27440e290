// Test support: scripted runs of the built programs, their traces and pictures.
#include "scripted.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

std::string program_path(const std::string& program) { return std::string(SESTICA_BIN_DIR) + "/" + program; }

std::vector<TraceLine> RunResult::lines(const std::string& prefix) const {
    std::vector<TraceLine> out;
    for (const auto& l : trace)
        if (l.event.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

RunResult run_scripted(const std::string& program, const std::string& script, const std::string& run_name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    fs::path folder = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("sestica-" + run_name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream(folder / "run.script") << script;
    }
    std::string command = "cd " + shell_quote(folder.string()) + " && SESTICA_SCRIPT=run.script SESTICA_TRACE=trace.txt " +
                          shell_quote(program_path(program)) + " 2>stderr.txt >/dev/null";
    int raw = std::system(command.c_str());
    RunResult r;
    r.folder = folder.string();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.trace_text = slurp(folder / "trace.txt");
    r.error_output = slurp(folder / "stderr.txt");
    std::istringstream lines(r.trace_text);
    std::string line;
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        r.trace.push_back({std::stod(line.substr(0, space)), line.substr(space + 1)});
    }
    return r;
}

std::array<std::uint8_t, 3> Picture::rgb63(int r, int g, int b) {
    auto s = [](int v) { return std::uint8_t((v * 255 + 31) / 63); };
    return {s(r), s(g), s(b)};
}

Picture read_picture(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read picture " << path;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(std::size_t(p.width * p.height));
    if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode picture " << path;
        p = {};
    }
    png_image_free(&image);
    return p;
}

}  // namespace testing_support
