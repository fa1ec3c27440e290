// The piano's screens: the prompts of the key assignment, the keyboard
// drawing, and each piano key pressed and released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piano_run.h"

namespace {

using namespace piano_test;
using testing_support::Picture;
using testing_support::read_picture;
using testing_support::run_scripted;

const char* const prompts[15] = {
    "Pritisni tipku za ton C",   "Pritisni tipku za ton Cis", "Pritisni tipku za ton D",
    "Pritisni tipku za ton Es",  "Pritisni tipku za ton E",   "Pritisni tipku za ton F",
    "Pritisni tipku za ton Fis", "Pritisni tipku za ton G",   "Pritisni tipku za ton Gis",
    "Pritisni tipku za ton A",   "Pritisni tipku za ton B",   "Pritisni tipku za ton H",
    "Pritisni tipku za ton C2",  "Pritisni tipku za oktavu dolje", "Pritisni tipku za oktavu gore",
};

const char* const note_names[13] = {"C", "Cis", "D", "Es", "E", "F", "Fis", "G", "Gis", "A", "B", "H", "C2"};

const std::string hint = "Pritisni ESC bilo kada za izlazak.";

// Keys of every kind answer the prompts, typed ahead of them: Esc, an
// arrow key, both cases of a letter, the same key twice.
TEST(PianoPrompts, EachPromptStandsOnItsRowAndTakesTheNextKey) {
    const Keys answers = {"Esc", "Up", "a", "A", "a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter"};
    std::string script;
    for (int i = 0; i < 14; ++i) script += key_line(0, answers[std::size_t(i)]);
    script += "at 1 snap prompts.png\n" + key_line(1.1, answers[14]) + "at 1.115 snap setup.png\nat 3 stop\n";
    auto run = run_scripted("mondel", script, "piano-prompts");
    ASSERT_EQ(run.status, 0) << run.error_output;

    const std::string key_texts[15] = {"\"\\x1B\"", "\"\\x00H\"", "\"a\"", "\"A\"", "\"a\"",
                                       "\"1\"", "\"2\"", "\"3\"", "\"4\"", "\"5\"",
                                       "\"6\"", "\"7\"", "\"8\"", "\"9\"", "\"\\x0D\""};
    std::vector<std::string> expected = {"mode 12 0 0"};
    for (int n = 1; n <= 15; ++n) {
        expected.push_back("print " + std::to_string(n) + " 1 \"" + prompts[n - 1] + "\"");
        expected.push_back("key " + key_texts[n - 1]);
    }
    // The set-up music string's P64 at T120: 96000 div (120 * 64) units of rest.
    expected.push_back("rest " + std::to_string(96000 / (120 * 64)));
    expected.push_back("print 6 37 \"OKTAVA:\"");
    expected.push_back("print 26 25 \"" + hint + "\"");
    expected.push_back("print 7 40 \"3\"");
    expected.push_back("stop");
    std::vector<std::string> events;
    for (const auto& line : run.trace) events.push_back(line.event);
    EXPECT_EQ(events, expected);

    // The texts are printed only once the set-up string has been played.
    double rest = time_of(run, "rest "), caption = time_of(run, "print 6 37");
    EXPECT_GE(caption, rest + (96000 / (120 * 64)) * sound_unit - speaker_tick - 0.001);

    // While the set-up string plays, the keyboard stands and no text yet.
    Picture setup = read_picture(run.folder + "/setup.png");
    ASSERT_EQ(setup.width, 640);
    EXPECT_EQ(keyboard_mismatches(setup, -1), "");
    EXPECT_FALSE(cell_has_ink(setup, 6, 37));
    EXPECT_FALSE(cell_has_ink(setup, 26, 25));
    EXPECT_FALSE(cell_has_ink(setup, 1, 1)) << "the prompts are cleared first";

    // With 14 keys given, the 15th prompt waits on row 15; nothing else is shown.
    Picture shot = read_picture(run.folder + "/prompts.png");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    for (int row = 1; row <= 30; ++row) {
        std::string text = row <= 15 ? prompts[row - 1] : "";
        for (int column = 1; column <= 80; ++column) {
            bool letter = column <= int(text.size()) && text[std::size_t(column - 1)] != ' ';
            EXPECT_EQ(cell_has_ink(shot, row, column), letter) << "row " << row << " column " << column;
        }
    }
}

bool in_text(int x, int y) {
    int row = y / 16 + 1, column = x / 8 + 1;
    return (row == 6 && column >= 37 && column <= 43) || (row == 7 && column == 40) ||
           (row == 26 && column >= 25 && column < 25 + int(hint.size()));
}

TEST(PianoKeyboard, DrawingMatchesItsGeometryAndTexts) {
    auto run = run_scripted("mondel",
                            piano_script(usual_assignment(), {"x", "z", "Esc"}, 1.5, 1.0,
                                         "at 1 snap board.png\nat 2 snap four.png\nat 3 snap three.png\n"),
                            "piano-keyboard");
    ASSERT_EQ(run.status, 0) << run.error_output;
    Picture board = read_picture(run.folder + "/board.png");
    ASSERT_EQ(board.width, 640);
    EXPECT_EQ(keyboard_mismatches(board, -1), "");

    struct Pixel {
        int x, y, colour;
    };
    // The edges of the keyboard area and the separators beside the black keys.
    std::vector<Pixel> edges = {{100, 120, 15}, {100, 360, 15}, {140, 200, 0}, {140, 300, 0}, {141, 300, 15}};
    for (int y = 120; y <= 360; ++y) {
        edges.push_back({80, y, 15});
        edges.push_back({560, y, 0});
    }
    for (const Pixel& p : edges) EXPECT_EQ(colour_at(board, p.x, p.y), p.colour) << p.x << ", " << p.y;

    // Caption, digit and hint in their cells; blanks and the cells around stay empty.
    for (int column = 37; column <= 43; ++column) EXPECT_TRUE(cell_has_ink(board, 6, column)) << column;
    EXPECT_TRUE(cell_has_ink(board, 7, 40));
    EXPECT_FALSE(cell_has_ink(board, 7, 39));
    EXPECT_FALSE(cell_has_ink(board, 7, 41));
    for (int column = 24; column <= 60; ++column) {
        int i = column - 25;
        bool letter = i >= 0 && i < int(hint.size()) && hint[std::size_t(i)] != ' ';
        EXPECT_EQ(cell_has_ink(board, 26, column), letter) << "hint column " << column;
    }
    int stray = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((x < 70 || x > 570 || y < 110 || y > 370) && !in_text(x, y) && colour_at(board, x, y) != 0) ++stray;
    EXPECT_EQ(stray, 0) << "pixels drawn outside the keyboard and the texts";

    // Octave up shows 4 in place of the 3; down again gives back the very same picture.
    EXPECT_EQ(shown_octaves(run), (std::vector<std::string>{"3", "4", "3"}));
    Picture four = read_picture(run.folder + "/four.png");
    Picture three = read_picture(run.folder + "/three.png");
    bool digit_changed = false;
    for (int y = 96; y < 112; ++y)
        for (int x = 312; x < 320; ++x) digit_changed |= four.at(x, y) != board.at(x, y);
    EXPECT_TRUE(digit_changed);
    EXPECT_EQ(keyboard_mismatches(four, -1), "");
    EXPECT_TRUE(three.pixels == board.pixels);
}

// Every note key, pressed (snapped during its hold) and released: the whole
// key inverted inside a one-pixel rim of its normal colour, then back.
TEST(PianoKeyboard, EveryKeyShowsPressedInsideItsRimAndThenReleased) {
    Keys assignment = usual_assignment();
    std::string extra;
    for (int n = 0; n < 13; ++n) {
        double t = 2 + n;
        extra += key_line(t, assignment[std::size_t(n)]);
        extra += "at " + std::to_string(t + 0.06) + " snap pressed" + std::to_string(n) + ".png\n";
        extra += "at " + std::to_string(t + 0.5) + " snap released" + std::to_string(n) + ".png\n";
    }
    auto run = run_scripted("mondel", piano_script(assignment, {}, 1, 0, extra + "at 16 key Esc\n", 20),
                            "piano-pressed");
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(tones(run).size(), 13u);

    std::vector<Picture> pressed;
    for (int n = 0; n < 13; ++n) {
        SCOPED_TRACE(note_names[n]);
        pressed.push_back(read_picture(run.folder + "/pressed" + std::to_string(n) + ".png"));
        ASSERT_EQ(pressed.back().width, 640);
        EXPECT_EQ(keyboard_mismatches(pressed.back(), n), "");
        EXPECT_EQ(keyboard_mismatches(read_picture(run.folder + "/released" + std::to_string(n) + ".png"), -1), "");
    }

    // The rims named pixel by pixel for C and Cis.
    struct Pixel {
        int note, x, y, colour;
    };
    const Pixel rims[] = {
        {C, 80, 200, 15},   {C, 117, 121, 15},  {C, 117, 261, 15},  {C, 130, 261, 15},  {C, 139, 300, 15},
        {C, 100, 120, 15},  {C, 100, 360, 15},  {C, 81, 121, 0},    {C, 116, 260, 0},   {C, 117, 262, 0},
        {C, 138, 359, 0},   {C, 118, 200, 0},   {C, 140, 300, 0},   {Cis, 118, 200, 0}, {Cis, 152, 200, 0},
        {Cis, 135, 120, 0}, {Cis, 135, 260, 0}, {Cis, 119, 121, 15}, {Cis, 151, 259, 15}, {Cis, 135, 200, 15},
    };
    for (const Pixel& p : rims)
        EXPECT_EQ(colour_at(pressed[std::size_t(p.note)], p.x, p.y), p.colour)
            << note_names[p.note] << " at " << p.x << ", " << p.y;
}

}  // namespace
