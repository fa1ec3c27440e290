// Typed text in code page 852: what is not UTF-8 gives nothing, and only it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kit/keyboard.h"

namespace {

// One input and the exact bytes expected back; a malformed sequence must vanish without taking its
// valid neighbours along.
struct TypedCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string utf8;
    std::string cp852;
};

std::ostream& operator<<(std::ostream& out, const TypedCase& c) { return out << c.name; }

class TypedText : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedText, GivesTheCodePageBytesOfItsCharactersOnly) {
    EXPECT_EQ(svc::cp852_from_utf8(GetParam().utf8), GetParam().cp852);
}

// C1 98 would decode to 58h, "X", which fits in one byte, so only "az" may remain. Literals are
// split before "b" and "A" because a hex escape would otherwise take those letters as further
// digits.
INSTANTIATE_TEST_SUITE_P(
    Malformed, TypedText,
    testing::Values(
        TypedCase{"two_byte_overlong_letter", "a\xC1\x98z", "az"},
        TypedCase{"two_byte_overlong_slash", "\xC0\xAF", ""},
        TypedCase{"three_byte_overlong_letter", "\xE0\x81\x81", ""},
        TypedCase{"three_byte_overlong_of_c_caron", "\xE0\x84\x8D", ""},  // U+010D
        TypedCase{"four_byte_overlong_letter", "\xF0\x80\x81\x81" "b", "b"},
        TypedCase{"four_byte_overlong_of_c_caron", "\xF0\x80\x84\x8D", ""},  // U+010D
        TypedCase{"shortest_forms_stay", "\xC4\x8D" "A", "\x9f" "A"},  // c caron, A
        TypedCase{"cut_off_sequence", "x\xC4", "x"},
        TypedCase{"stray_continuation", "\x80y", "y"}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

}  // namespace
