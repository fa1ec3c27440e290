// Build-time tool: turns the console fonts into the glyph tables of the text
// screen. Reads a PSF (version 1 or 2) font with its Unicode table, finds the
// glyph of each code page 852 byte through the build machine's iconv, and
// writes C++ source: the two glyph tables for the raster, and the code page
// itself (the Unicode character of each byte) for the backends' keyboards,
// so the programs need no iconv at run time.
//
//   fontgen GLYPHS.cpp CODEPAGE.cpp NAME14 FONT14.psf NAME16 FONT16.psf
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct PsfFont {
    int glyph_count = 0;
    int height = 0;
    int bytes_per_glyph = 0;
    std::vector<std::uint8_t> glyphs;
    std::map<char32_t, int> glyph_of;  // Unicode code point -> glyph number
};

std::uint32_t le32(const std::vector<std::uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of a PSF2 table entry; advances `at`.
char32_t utf8(const std::vector<std::uint8_t>& d, size_t& at) {
    std::uint8_t c = d.at(at++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t v = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) v = v << 6 | (d.at(at++) & 0x3F);
    return v;
}

PsfFont read_psf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> d{std::istreambuf_iterator<char>(in), {}};
    if (d.size() < 4) throw std::runtime_error(path + ": not a PSF font");
    PsfFont f;
    size_t at = 0;
    bool has_table = false, psf2 = false;
    if (d[0] == 0x36 && d[1] == 0x04) {
        f.glyph_count = (d[2] & 1) ? 512 : 256;
        has_table = d[2] & 2;
        f.height = d[3];
        f.bytes_per_glyph = d[3];
        at = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        at = le32(d, 8);
        has_table = le32(d, 12) & 1;
        f.glyph_count = int(le32(d, 16));
        f.bytes_per_glyph = int(le32(d, 20));
        f.height = int(le32(d, 24));
        if (le32(d, 28) != 8) throw std::runtime_error(path + ": glyphs are not 8 pixels wide");
    } else {
        throw std::runtime_error(path + ": not a PSF font");
    }
    size_t end = at + size_t(f.glyph_count) * f.bytes_per_glyph;
    if (end > d.size()) throw std::runtime_error(path + ": truncated");
    f.glyphs.assign(d.begin() + long(at), d.begin() + long(end));
    if (!has_table) throw std::runtime_error(path + ": no Unicode table");
    at = end;
    for (int g = 0; g < f.glyph_count && at < d.size(); ++g) {
        bool in_sequence = false;  // code points after a sequence mark name ligatures; skip them
        while (at < d.size()) {
            if (psf2) {
                std::uint8_t c = d[at];
                if (c == 0xFF) { ++at; break; }
                if (c == 0xFE) { ++at; in_sequence = true; continue; }
                char32_t u = utf8(d, at);
                if (!in_sequence) f.glyph_of.emplace(u, g);
            } else {
                if (at + 1 >= d.size()) { at = d.size(); break; }
                std::uint16_t u = d[at] | d[at + 1] << 8;
                at += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) { in_sequence = true; continue; }
                if (!in_sequence) f.glyph_of.emplace(u, g);
            }
        }
    }
    return f;
}

// The Unicode character of each code page 852 byte; 0 where it is a control.
std::vector<char32_t> cp852_table() {
    std::vector<char32_t> table(256, 0);
    iconv_t cd = iconv_open("UTF-32LE", "CP852");
    if (cd == iconv_t(-1)) throw std::runtime_error("iconv has no CP852");
    for (int b = 0x20; b < 256; ++b) {
        if (b == 0x7F) continue;
        char in = char(b);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 4)
            table[b] = char32_t(std::uint8_t(out[0]) | std::uint8_t(out[1]) << 8 | std::uint8_t(out[2]) << 16);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return table;
}

void write_table(std::FILE* out, const char* name, const PsfFont& f, const std::vector<char32_t>& cp852) {
    std::fprintf(out, "extern const std::uint8_t %s[256][%d] = {\n", name, f.height);
    for (int b = 0; b < 256; ++b) {
        std::fprintf(out, "  {");
        auto it = cp852[b] ? f.glyph_of.find(cp852[b]) : f.glyph_of.end();
        for (int row = 0; row < f.height; ++row) {
            int bits = it == f.glyph_of.end() ? 0 : f.glyphs[size_t(it->second) * f.bytes_per_glyph + row];
            std::fprintf(out, "%s0x%02X", row ? "," : "", bits);
        }
        std::fprintf(out, "},  // %02X\n", b);
    }
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: fontgen GLYPHS.cpp CODEPAGE.cpp NAME14 FONT14.psf NAME16 FONT16.psf\n");
        return 2;
    }
    try {
        auto cp852 = cp852_table();
        PsfFont f14 = read_psf(argv[4]);
        PsfFont f16 = read_psf(argv[6]);
        if (f14.height != 14 || f16.height != 16) throw std::runtime_error("fonts must be 8x14 and 8x16");
        auto create = [](const char* path) {
            std::FILE* out = std::fopen(path, "w");
            if (!out) throw std::runtime_error(std::string("cannot write ") + path);
            std::fprintf(out, "// Generated by fontgen from the console fonts; code page 852 order.\n");
            std::fprintf(out, "#include <cstdint>\nnamespace svc {\n");
            return out;
        };
        std::FILE* out = create(argv[1]);
        write_table(out, argv[3], f14, cp852);
        write_table(out, argv[5], f16, cp852);
        std::fprintf(out, "}  // namespace svc\n");
        if (std::fclose(out) != 0) return 1;
        out = create(argv[2]);
        std::fprintf(out, "extern const char32_t cp852_unicode[256] = {\n");
        for (int b = 0; b < 256; ++b)
            std::fprintf(out, "%s0x%04X%s", b % 8 ? " " : "  ", unsigned(b < 0x80 ? char32_t(b) : cp852[b]),
                         b % 8 == 7 ? ",\n" : ",");
        std::fprintf(out, "};\n");
        std::fprintf(out, "}  // namespace svc\n");
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
}
