// Fuzzes the texts the machine makes: a trace's quoting of any bytes, and
// a number as Print text shows it.
//
// Input: 8 bytes, read as a double, as a single's bits, or as a whole
// number by the first byte; the whole input is also quoted. Quoting reads
// back to the bytes quoted, in printable ASCII only. A number's text is a
// blank or "-", then at most 7 significant digits in fixed form (no point
// for whole values, no 0 before the point, no trailing zeros) for
// magnitudes from .01 below 10^7, else in exponent form; it reads back to
// the single rounded to 7 digits. A number beyond single precision is an
// Illegal function call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "core/errors.h"
#include "core/machine.h"
#include "services.h"

const char* const fuzz_support::target_name = "fuzz_text";

namespace {

using fuzz_support::require;

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void check_quoted(std::string_view bytes) {
    std::string q = svc::trace_quoted(bytes);
    require(q.size() >= 2 && q.front() == '"' && q.back() == '"', "a quoted text not in double quotes");
    std::string back;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        char c = q[i];
        require(c >= 0x20 && c < 0x7F && c != '"', "a quoted text with a byte it should escape");
        if (c != '\\') {
            back += c;
            continue;
        }
        require(i + 2 < q.size(), "an escape cut off");
        char e = q[++i];
        if (e == '"' || e == '\\') {
            back += e;
            continue;
        }
        require(e == 'x' && i + 3 < q.size() && std::isxdigit((unsigned char)q[i + 1]) &&
                    std::isxdigit((unsigned char)q[i + 2]) && !std::islower((unsigned char)q[i + 1]) &&
                    !std::islower((unsigned char)q[i + 2]),
                "an escape that is not \\\" \\\\ or \\xHH");
        unsigned char v = (unsigned char)(hex_value(q[i + 1]) * 16 + hex_value(q[i + 2]));
        require(v < 0x20 || v >= 0x7F, "a printable byte escaped");
        back += char(v);
        i += 2;
    }
    require(back == bytes, "a quoted text that reads back differently");
}

void check_number(double value) {
    float single = float(value);
    std::string t;
    try {
        t = svc::number_text(value);
    } catch (const svc::IllegalFunctionCall&) {
        require(!std::isfinite(single), "a single refused");
        return;
    }
    require(std::isfinite(single), "a number beyond single precision shown");
    require(t.size() >= 2 && (t[0] == ' ' || t[0] == '-'), "a number without its sign place");
    require((t[0] == '-') == (single < 0), "a number of the wrong sign");
    std::string body = t.substr(1);
    std::size_t e = body.find('E');
    std::string mantissa = body.substr(0, e);
    // Significant digits: from the first that is not 0.
    int digits = 0;
    bool leading = true;
    for (char c : mantissa) {
        if (c == '.' || (leading && c == '0' && mantissa != "0")) continue;
        leading = false;
        ++digits;
    }
    require(digits >= 1 && digits <= 7, "not 1 to 7 significant digits");
    std::size_t point = mantissa.find('.');
    require(mantissa.find_first_not_of("0123456789.") == std::string::npos &&
                mantissa.find('.', point == std::string::npos ? 0 : point + 1) == std::string::npos,
            "a mantissa that is not digits and one point");
    if (point != std::string::npos) require(mantissa.back() != '0' && mantissa.back() != '.', "trailing zeros");
    float magnitude = std::fabs(single);
    bool fixed = magnitude == 0 || (magnitude >= 0.01f && magnitude < 1e7f);
    if (e == std::string::npos) {
        require(mantissa.rfind("0.", 0) != 0, "a 0 before the point");
        if (mantissa.size() > 1) require(mantissa[0] != '0', "a leading zero");
    } else {
        std::string exponent = body.substr(e + 1);
        require(exponent.size() == 3 && (exponent[0] == '+' || exponent[0] == '-') &&
                    std::isdigit((unsigned char)exponent[1]) && std::isdigit((unsigned char)exponent[2]),
                "an exponent that is not E+dd or E-dd");
        require(mantissa[0] != '0' && (point == std::string::npos || point == 1), "an exponent form not d.dddddd");
    }
    // Near the ends of the fixed range the 7-digit rounding decides the form.
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.6e", double(magnitude));
    int exponent10 = std::atoi(std::strchr(rounded, 'e') + 1);
    if (magnitude != 0) fixed = exponent10 >= -2 && exponent10 < 7;
    require(fixed == (e == std::string::npos), "the fixed form outside .01 to 10^7, or the exponent form inside");
    std::string plain = body;
    if (plain[0] == '.') plain = "0" + plain;
    char back[32];
    std::snprintf(back, sizeof back, "%.6e", std::strtod(plain.c_str(), nullptr));
    require(std::strcmp(back, rounded) == 0, "a number text that is not the single to 7 digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_quoted(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size < 9) return 0;
    std::uint8_t raw[8];
    std::memcpy(raw, data + 1, 8);
    double value;
    switch (data[0] % 3) {
    case 0: std::memcpy(&value, raw, 8); break;
    case 1: {
        float f;
        std::memcpy(&f, raw, 4);
        value = f;
        break;
    }
    default: {
        std::int32_t whole;
        std::memcpy(&whole, raw, 4);
        value = double(whole) / std::pow(10.0, raw[4] % 12);
        break;
    }
    }
    check_number(value);
    return 0;
}
