// Helpers for the track-file tests: pictures built in code and shown on the
// surface, a pipe standing in for the terminal, a scratch directory, the whole
// track-file sequence, and an expected file built from the format's tables
// independently of the code under test.
#pragma once

#include "control/run_data.hpp"
#include "tests/support/fake_terminal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A two-colour picture, row by row from the top; true is a marked pixel.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<bool> marked;
};

struct Box {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

Picture ClearPicture(std::int32_t width, std::int32_t height);
Picture WithBoxes(Picture picture, const std::vector<Box>& boxes);
// Every other pixel in raster order, the first one marked: one run a pixel.
Picture AlternatePixels(std::int32_t width, std::int32_t height);
// Whole rows, the top one marked, the next clear, and so on.
Picture AlternateRows(std::int32_t width, std::int32_t height);
// Starts the (headless) surface at the picture's size and draws the picture.
void ShowOnSurface(const Picture& picture);

// The run-length stream of a picture, worked out here from the format's rules.
Bytes ExpectedRunStream(const Picture& picture);

// Each test runs in a scratch directory of its own, so track names are plain.
class TrackDirectory : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string directory;

  private:
    std::string previous;
};

// Names in the current directory, "." and ".." left out, sorted.
std::vector<std::string> ListDirectory(const std::string& path);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// Everything a finished track is made from.
struct TrackInput {
    std::string name = "oval";
    Picture picture = ClearPicture(16, 8);
    SegmentTable segments{};
    StartPoint start{};
    std::string lapsAnswer = "3";
    std::int16_t laps = 3;
    std::string angleAnswer = "90";
    std::int16_t angle = 90;
    std::string comment;
};

// The answers as typed for the three questions.
std::string TypedAnswers(const TrackInput& input);
// Runs the track-file stages in the conversion's order with the picture on the
// surface and the answers typed ahead; gives what the screen showed.
std::string MakeTrackFile(const TrackInput& input);
// The finished file as the format's tables give it.
Bytes ExpectedTrackFile(const TrackInput& input);

// Compares byte for byte; on a mismatch reports the first differing offset
// and a short hex dump of both sides around it.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count);

// Runs tifiles_check on the file; gives its exit status and what it printed.
int RunTifilesCheck(const std::string& path, std::string& output);
