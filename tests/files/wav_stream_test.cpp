// The WAV files of the speaker written as they come: valid at every fix of
// the header, 16-bit mono, and every failed write reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/safe_file.h"
#include "files/wav_stream.h"

namespace {

using namespace svc;

class WavFile : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        folder_ = std::filesystem::path(tmp ? tmp : "/tmp") / ("wav-stream-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override { std::filesystem::current_path(old_); }
    std::filesystem::path folder_, old_;
};

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32_at(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(data[at + std::size_t(i)]);
    return v;
}

// A recording written as it comes is a valid WAV at every moment: its
// header names what was there at the last fix, and the end names it all.
TEST_F(WavFile, StreamedWavIsValidAtEveryFix) {
    WavStream wav;
    ASSERT_TRUE(wav.open(svc::open_trace("s.wav"), 48000));
    std::string data = file_text("s.wav");
    ASSERT_EQ(data.size(), 44u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(u32_at(data, 4), 36u);
    EXPECT_EQ(u32_at(data, 24), 48000u);
    EXPECT_EQ(u32_at(data, 40), 0u);
    std::vector<float> second(48000, 0.25f);
    ASSERT_TRUE(wav.append(second.data(), second.size()));
    ASSERT_TRUE(wav.fix_header());
    ASSERT_TRUE(wav.append(second.data(), 1000));
    // Between fixes the header names the samples of the last fix; what
    // follows them is more than it says, never less.
    data = file_text("s.wav");
    EXPECT_EQ(u32_at(data, 40), 96000u);
    EXPECT_EQ(u32_at(data, 4), 36u + 96000u);
    EXPECT_GE(data.size(), 44u + 96000u);
    EXPECT_EQ(wav.samples(), 49000u);
    ASSERT_TRUE(wav.close());
    data = file_text("s.wav");
    ASSERT_EQ(data.size(), 44u + 98000u);
    EXPECT_EQ(u32_at(data, 40), 98000u);
    EXPECT_EQ(u32_at(data, 4), 36u + 98000u);
    EXPECT_EQ(int(std::uint8_t(data[44])) | int(std::uint8_t(data[45])) << 8, 8192);  // 0.25 of 32767
    EXPECT_FALSE(wav.is_open());
}

TEST_F(WavFile, StreamedWavSaysWhenItCannotWrite) {
    WavStream none;
    EXPECT_FALSE(none.open(svc::OutputFile{}, 48000));
    EXPECT_FALSE(none.append(nullptr, 0));
    WavStream full;
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The header goes to a buffer first: the flush that follows it fails.
    EXPECT_FALSE(full.open(svc::open_trace("/dev/full"), 48000));
    std::vector<float> samples(100000, 0.5f);
    EXPECT_FALSE(full.append(samples.data(), samples.size()));
    EXPECT_FALSE(full.close());
}

TEST_F(WavFile, WavHoldsSixteenBitMonoSamples) {
    svc::WavStream wav;
    const float samples[] = {0.0f, 1.0f, -1.0f, 0.5f};
    ASSERT_TRUE(wav.open(svc::replace_in_folder("t.wav"), 48000) && wav.append(samples, 4) && wav.close()) << wav.error();
    std::ifstream in("t.wav", std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(data.size(), 44u + 8u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    auto u16 = [&](std::size_t at) { return int(std::uint8_t(data[at])) | int(std::uint8_t(data[at + 1])) << 8; };
    EXPECT_EQ(u16(22), 1);      // channels
    EXPECT_EQ(u16(24), 48000);  // rate, low word
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u16(46), 32767);
    EXPECT_EQ(u16(48), 32768 + 1);  // -32767
    svc::WavStream missing;
    EXPECT_FALSE(missing.open(svc::replace_in_folder("missing/folder/t.wav"), 48000) && missing.close());
}

}  // namespace
