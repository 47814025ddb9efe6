// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the track-file tests: pictures shown on the surface, a scratch
// directory, and the conversion sequence run over them. The bytes a track must
// hold come from the tests' one model, tests/support/track_oracle.hpp.
#pragma once

#include "conversion/run.hpp"
#include "tests/support/track_oracle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Starts the surface at the picture's size and draws the picture.
void ShowOnSurface(Surface& surface, const Picture& picture);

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

// Shows the input's picture on the surface of a run of its own and runs the
// conversion sequence from there with the input's placement and answers:
// <name>.89s in the current directory, as ConvertedTrackFile(input) models it.
void MakeTrackFile(const TrackInput& input);
// Runs the sequence in the run given as far as the answers, so that the file
// exists only as the unfinished temporary file; tests then stop the run there.
void MakeTrackFileUpToTheAnswers(Run& run, const TrackInput& input);

// Runs tifiles_check on the file; gives its exit status and what it printed.
int RunTifilesCheck(const std::string& path, std::string& output);
