// The manual page, the README and the desktop entries against the one table
// of what each program is and what ends it (doc/about.def), and the version
// the build gives the manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platforms/about_table.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string without(std::string text, const std::string& what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

const std::string source = SESTICA_SOURCE_DIR;

// ---------------------------------------------------------------- manual page

// The text of the manual page's tagged paragraph ".TP / .B TAG", its lines
// up to the next request joined by blanks, with \- read as -. Empty when
// there is no such paragraph.
std::string man_paragraph(const std::vector<std::string>& man, const std::string& tag) {
    for (std::size_t i = 1; i < man.size(); ++i) {
        if (man[i - 1] != ".TP" || man[i] != ".B " + tag) continue;
        std::string text;
        for (std::size_t j = i + 1; j < man.size() && !starts_with(man[j], "."); ++j) text += (text.empty() ? "" : " ") + man[j];
        return without(text, "\\");
    }
    return {};
}

TEST(DocsAgree, ManualPageSaysWhatEachProgramIsAndWhatEndsIt) {
    auto man = lines_of(slurp(source + "/doc/sestica.6"));
    for (const about::Program& p : about::programs) {
        EXPECT_EQ(man_paragraph(man, p.name), capitalised(p.what) + ". What ends it: " + p.ends + ".") << p.name;
        bool in_synopsis = false;
        for (const auto& line : man) in_synopsis |= line == std::string(".B ") + p.name;
        EXPECT_TRUE(in_synopsis) << p.name;
    }
}

TEST(DocsAgree, ManualPageHasTheKeysAndVariables) {
    auto man = lines_of(slurp(source + "/doc/sestica.6"));
    auto check = [&](const auto& table) {
        for (const about::Pair& pair : table)
            EXPECT_TRUE(starts_with(man_paragraph(man, pair.left), capitalised(pair.right)))
                << pair.left << ": \"" << man_paragraph(man, pair.left) << "\"";
    };
    check(about::keys);
    check(about::variables);
    for (const char* option : {".BR \\-h \", \" \\-\\-help", ".B \\-\\-version"}) {
        bool found = false;
        for (const auto& line : man) found |= line == option;
        EXPECT_TRUE(found) << option;
    }
}

// Read as it stands in the tree (man -l doc/sestica.6), the page shows no
// placeholder: its version comes in at the build.
TEST(DocsAgree, ManualPageInTheTreeReadsAsItStands) {
    std::string text = slurp(source + "/doc/sestica.6");
    auto man = lines_of(text);
    ASSERT_FALSE(man.empty());
    EXPECT_EQ(man[0], ".TH SESTICA 6 \"2026\" \"sestica\" \"Games and amusements\"");
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder in the page";
}

TEST(DocsAgree, InstalledManualPageCarriesTheVersion) {
    auto man = lines_of(slurp(SESTICA_BINARY_DIR "/doc/sestica.6"));
    ASSERT_FALSE(man.empty());
    EXPECT_EQ(man[0], ".TH SESTICA 6 \"2026\" \"sestica " SESTICA_VERSION "\" \"Games and amusements\"");
}

// ---------------------------------------------------------------- README

// The cells of the README's table row whose first cell is `first` (code
// quotes left out), or nothing.
std::vector<std::string> readme_row(const std::vector<std::string>& readme, const std::string& first) {
    for (const std::string& raw : readme) {
        std::string line = without(raw, "`");
        if (!starts_with(line, "| " + first + " |")) continue;
        std::vector<std::string> cells;
        std::size_t at = 2;
        for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        return cells;
    }
    return {};
}

TEST(DocsAgree, ReadmeTableShowsEachProgram) {
    auto readme = lines_of(slurp(source + "/README.md"));
    int rows = 0;
    // The table's rows; the web page's picture stands outside any table.
    for (const auto& line : readme)
        rows += starts_with(line, "|") && line.find("<img src=\"doc/pictures/") != std::string::npos;
    EXPECT_EQ(rows, int(std::size(about::programs))) << "one picture for each program";
    for (const about::Program& p : about::programs) {
        auto cells = readme_row(readme, p.name);
        ASSERT_EQ(cells.size(), 4u) << p.name;
        EXPECT_NE(cells[1].find(std::string("<img src=\"doc/pictures/") + p.name + ".png\""), std::string::npos) << cells[1];
        EXPECT_EQ(cells[2], p.what) << p.name;
        EXPECT_EQ(cells[3], p.ends) << p.name;
    }
}

// The README's desktop tables may say more after the table's words ("a
// scripted run (below)").
TEST(DocsAgree, ReadmeHasTheKeysAndVariables) {
    auto readme = lines_of(slurp(source + "/README.md"));
    auto check = [&](const auto& table) {
        for (const about::Pair& pair : table) {
            auto cells = readme_row(readme, pair.left);
            ASSERT_EQ(cells.size(), 2u) << pair.left;
            EXPECT_TRUE(starts_with(cells[1], pair.right)) << pair.left << ": \"" << cells[1] << "\"";
        }
    };
    check(about::keys);
    check(about::variables);
}

// ---------------------------------------------------------------- desktop entries

TEST(DocsAgree, DesktopEntriesNameTheProgramAndItsIcon) {
    for (const about::Program& p : about::programs) {
        auto entry = lines_of(slurp(source + "/doc/" + p.name + ".desktop"));
        for (const char* key : {"Name=", "Exec=", "Icon="}) {
            bool found = false;
            for (const auto& line : entry) found |= line == std::string(key) + p.name;
            EXPECT_TRUE(found) << p.name << ".desktop has no " << key << p.name;
        }
    }
}

}  // namespace
