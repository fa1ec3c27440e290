// The trace's quoting of texts.
#include "kit/quoting.h"

#include <cstdio>

namespace svc {

// Escapes text for printing, with trace_quoted handing bytes that are not printable to
// hex_escaped.
std::string hex_escaped(unsigned char byte) {
    // Four characters and the closing NUL fill this exactly.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return hex;
}

std::string trace_quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        // Tested before printable, which would let both through unescaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (printable(c)) {
            out += char(c);
        } else {
            out += hex_escaped(c);
        }
    }
    return out + "\"";
}

}  // namespace svc
