// The script reader: a script's text into its clock, settings and events.
#include "scripted/script_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/keyboard.h"
#include "kit/quoting.h"
#include "kit/settings.h"

namespace svc {

namespace {

// One table serves both directions: key_text_of searches it by name, key_name_of by the text the
// key gives. Both take the first row that matches.
struct NamedKey {
    const char* name;
    Key key;
};

// The keys a script names, each giving the BIOS's text of the key pressed
// alone (the kit's keyboard tables); Space is the character " ".
const NamedKey named_keys[] = {
    {"Esc", Key::escape}, {"Enter", Key::enter}, {"Tab", Key::tab},     {"Backspace", Key::backspace},
    {"Up", Key::up},      {"Down", Key::down},   {"Left", Key::left},   {"Right", Key::right},
    {"Home", Key::home},  {"End", Key::end},     {"PgUp", Key::page_up}, {"PgDn", Key::page_down},
    {"Ins", Key::insert}, {"Del", Key::del},     {"F1", Key::f1},       {"F2", Key::f2},
    {"F3", Key::f3},      {"F4", Key::f4},       {"F5", Key::f5},       {"F6", Key::f6},
    {"F7", Key::f7},      {"F8", Key::f8},       {"F9", Key::f9},       {"F10", Key::f10},
    {"F11", Key::f11},    {"F12", Key::f12},
};
// Kept out of the table because its text is a plain character; both lookups test it after the
// table.
constexpr std::string_view space_name = "Space";

std::string text_of(const NamedKey& k) { return bios_key_text(KeyPress{.key = k.key}).value_or(""); }

// One line's tokens with its number, passed to the helpers so that a failure deep in a value still
// names the line. tokens[0] is the command.
struct Reader {
    int line;
    std::vector<std::string> tokens;

    // Being noreturn, it lets callers use a checked value on the next line without an else. The
    // error keeps ScriptError's default status.
    [[noreturn]] void fail(const std::string& why) const {
        throw ScriptError{"script line " + std::to_string(line) + ": " + why};
    }
};

// Splits a line into tokens; a double-quoted token keeps its blanks and its
// escapes (\" \\ \xHH) are decoded. A token starting with # ends the line,
// except as the character of "key #".
std::vector<std::string> tokenize(std::string_view text, int line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // Holds no tokens: it is here so that a fault found while splitting can name the line.
    Reader r{line, {}};
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // In "at 2 key # note" three tokens are already out, so the # is the key and "note"
        // becomes a fifth token, which read_event refuses. In "at 2 key a # note" four are out, so
        // the # starts a comment. A # inside a bare word, as in a#b, is not tested here and stays.
        if (text[i] == '#' && !(out.size() == 3 && out[2] == "key")) break;
        if (text[i] == '"') {
            std::string s;
            ++i;
            for (;;) {
                // A text cannot run on to the next line, since parse_script has already cut the
                // input at line feeds.
                if (i >= text.size()) r.fail("unterminated text");
                char c = text[i++];
                if (c == '"') break;
                if (c != '\\') {
                    s += c;
                    continue;
                }
                if (i >= text.size()) r.fail("unterminated text");
                char e = text[i++];
                if (e == '"' || e == '\\') {
                    s += e;
                } else if (e == 'x' && i + 2 <= text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
                           std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                    // Exactly two digits are taken, so \x414 gives "A" and then "4". The copy
                    // gives strtol a terminated string that stops after them.
                    s += char(std::strtol(std::string(text.substr(i, 2)).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    r.fail("bad escape in text");
                }
            }
            // A bare token cannot begin with a quote, so the mark tells the two kinds apart. An
            // empty text becomes a token of one character, not an empty token. Whoever uses the
            // text drops the mark with substr(1).
            s.insert(s.begin(), '"');  // marks a quoted token
            out.push_back(std::move(s));
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

bool is_quoted(const std::string& token) { return !token.empty() && token[0] == '"'; }

// The bounds are inclusive. The finite test is needed because a NaN passes both comparisons; errno
// is cleared first so that a range error seen afterwards is strtod's own.
double number(const Reader& r, const std::string& token, double low, double high) {
    if (token.empty() || is_quoted(token)) r.fail("a number was expected");
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(token.c_str(), &end);
    if (*end || errno || !std::isfinite(v) || v < low || v > high) r.fail("bad number " + trace_quoted(token));
    return v;
}

int whole(const Reader& r, const std::string& token, long low, long high) {
    double v = number(r, token, double(low), double(high));
    if (v != std::floor(v)) r.fail("a whole number was expected: " + trace_quoted(token));
    // The cast comes after the range check, so the caller's bounds must fit an int.
    return int(v);
}

// Sets o in one step at the end, once date and time have passed all the checks.
void read_clock(const Reader& r, DosTime& o) {
    if (r.tokens.size() != 3) r.fail("clock wants a date and a time: clock 1994-03-05 12:34:56.55");
    int y, mo, d, h, mi, s;
    char rest[8] = "";
    // The final %1s catches anything after the day: "1994-03-05x" converts four items, not three,
    // and is refused.
    if (std::sscanf(r.tokens[1].c_str(), "%4d-%2d-%2d%1s", &y, &mo, &d, rest) != 3) r.fail("bad date " + trace_quoted(r.tokens[1]));
    const std::string& t = r.tokens[2];
    int frac = 0;
    int n = 0;
    // %n stores how many characters were read without adding to the count of three; what lies
    // beyond it can be the hundredths.
    if (std::sscanf(t.c_str(), "%2d:%2d:%2d%n", &h, &mi, &s, &n) != 3) r.fail("bad time " + trace_quoted(t));
    if (std::size_t(n) < t.size()) {
        if (t[std::size_t(n)] != '.' || t.size() - std::size_t(n) > 3 || t.size() - std::size_t(n) < 2 ||
            !std::all_of(t.begin() + n + 1, t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            r.fail("bad hundredths in " + trace_quoted(t));
        // The length counts the point: ".5" is 2 long and gives 5 * 10 = 50 hundredths, ".55" is 3
        // long and gives 55.
        frac = std::atoi(t.c_str() + n + 1) * (t.size() - std::size_t(n) == 2 ? 10 : 1);
    }
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes month_days. The table allows 29 days in February, so
    // a common year needs the test at the end.
    if (y < dos_first_year || y > dos_last_year || mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || (mo == 2 && d == 29 && !leap))
        r.fail("no such date " + trace_quoted(r.tokens[1]));
    // Negative values are tested because %2d accepts a sign, as in "-1".
    if (h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) r.fail("no such time " + trace_quoted(t));
    // Hundredths since midnight: 12:34:56.55 is 754 minutes, 45296 seconds, 4529655 hundredths.
    o = {y, mo, d, ((h * 60L + mi) * 60 + s) * 100 + frac};
}

// A snap path stays inside the working folder: relative, without "..",
// and is a path the system can take (no NUL byte).
void check_path(const Reader& r, const std::string& path) {
    if (path.find('\0') != std::string::npos) r.fail("snap path " + trace_quoted(path) + " holds a NUL byte");
    if (path.empty() || path[0] == '/') r.fail("snap wants a path relative to the working folder");
    // Compares whole components: "a/../b" is refused at its second one, while "a..b" passes. After
    // the last component start is past the size, which ends the loop.
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) r.fail("snap path may not leave the working folder");
        start = end + 1;
    }
}

void read_event(const Reader& r, Script& script) {
    const auto& t = r.tokens;
    if (t.size() < 3) r.fail("at wants a time and an event");
    ScriptEvent e;
    e.time = number(r, t[1], 0, 1e7);
    // Kept for the message when a later line goes back in time. Equal times pass and stay in
    // written order.
    e.line = r.line;
    // Lines go in time order, as a recording writes them: a time before an
    // earlier line's is a slip to name, not an order to guess.
    if (!script.events.empty() && e.time < script.events.back().time)
        r.fail("time " + trace_quoted(t[1]) + " is before the time of line " +
               std::to_string(script.events.back().line) + ": a script's lines go in time order");
    const std::string& what = t[2];
    // n counts "at", the time and the event's name too, hence n - 3 in the message. Extra tokens
    // are refused as well as missing ones.
    auto want = [&](std::size_t n) {
        if (t.size() != n) r.fail(what + " takes " + std::to_string(n - 3) + " argument(s)");
    };
    if (what == "key") {
        want(4);
        // A quoted key is one character, or NUL and a scan code for an
        // extended key that has no name ("\x00\x2D").
        std::string name = is_quoted(t[3]) ? t[3].substr(1) : t[3];
        bool quoted_key = name.size() == 1 || (name.size() == 2 && name[0] == '\0');
        // For a bare name the test itself fills e.text; for a quoted key the next line does. So
        // Esc is a key, but "Esc" in quotes is three characters and is refused.
        if (is_quoted(t[3]) ? !quoted_key : !key_text_of(name, e.text)) r.fail("no key " + trace_quoted(name));
        if (is_quoted(t[3])) e.text = name;
        script.events.push_back(e);
    } else if (what == "type") {
        want(4);
        if (!is_quoted(t[3])) r.fail("type wants a text in double quotes");
        // The characters stay one text; the backend hands them over one
        // key at a time when their time comes.
        e.kind = ScriptEvent::Kind::type;
        e.text = t[3].substr(1);
        // An empty text must not become an event: the replay takes a character before comparing
        // its count with the length, so it would never finish with one.
        if (!e.text.empty()) script.events.push_back(std::move(e));
    } else if (what == "move") {
        want(5);
        e.kind = ScriptEvent::Kind::move;
        // The recorder clamps positions to the same range, so the moves it writes can be read
        // back.
        e.x = whole(r, t[3], -32768, 32767);
        e.y = whole(r, t[4], -32768, 32767);
        script.events.push_back(e);
    } else if (what == "press" || what == "release") {
        want(4);
        e.kind = what == "press" ? ScriptEvent::Kind::press : ScriptEvent::Kind::release;
        // These bits match the recorder's button table, and the replay combines them into the
        // state of all buttons held.
        if (t[3] == "left") e.button = 1;
        else if (t[3] == "right") e.button = 2;
        else if (t[3] == "middle") e.button = 4;
        else r.fail("no button " + trace_quoted(t[3]) + " (left, right, middle)");
        script.events.push_back(e);
    } else if (what == "snap") {
        want(4);
        e.kind = ScriptEvent::Kind::snap;
        e.text = is_quoted(t[3]) ? t[3].substr(1) : t[3];
        check_path(r, e.text);
        script.events.push_back(e);
    } else if (what == "stop") {
        want(3);
        e.kind = ScriptEvent::Kind::stop;
        script.events.push_back(e);
    } else {
        r.fail("unknown event " + trace_quoted(what));
    }
}

}  // namespace

// Tries the table, then Space, then a single printable ASCII character. The blank itself is not a
// name, and key is left alone when nothing matches.
bool key_text_of(std::string_view name, std::string& key) {
    for (const NamedKey& k : named_keys)
        if (name == k.name) {
            key = text_of(k);
            return true;
        }
    if (name == space_name) {
        key = " ";
        return true;
    }
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F) {
        key.assign(name);
        return true;
    }
    return false;
}

// The reverse of key_text_of for the named keys. On false the recorder's script_key goes on to
// write the key in quotes if it can.
bool key_name_of(std::string_view key, std::string& name) {
    for (const NamedKey& k : named_keys)
        if (key == text_of(k)) {
            name = k.name;
            return true;
        }
    if (key == " ") {
        name = space_name;
        return true;
    }
    return false;
}

// Commands take effect as they are met, so a repeated clock or video-memory line replaces the
// earlier value.
Script parse_script(std::string_view text) {
    Script script;
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a line feed takes all that is left; a line feed at the very end adds
        // no further line. The \r of a CRLF ending is a blank to tokenize.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        Reader r{number, tokenize(raw, number)};
        // Blank and comment lines end here, already counted, so the numbers in messages match the
        // file.
        if (r.tokens.empty()) continue;
        const std::string& command = r.tokens[0];
        if (command == "clock") {
            read_clock(r, script.origin);
        } else if (command == "video-memory") {
            if (r.tokens.size() != 2) r.fail("video-memory wants a size in KiB");
            script.video_memory_kib = whole(r, r.tokens[1], least_video_memory_kib, most_video_memory_kib);
        } else if (command == "no-mouse") {
            if (r.tokens.size() != 1) r.fail("no-mouse takes no argument");
            script.mouse = false;
        } else if (command == "at") {
            read_event(r, script);
        } else {
            r.fail("unknown command " + trace_quoted(command));
        }
    }
    // A text with no commands is valid and gives the defaults with no events.
    return script;
}

}  // namespace svc
