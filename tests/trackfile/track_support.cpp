// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the track-file tests (see track_support.hpp).

#include "tests/trackfile/track_support.hpp"

#include "conversion/run.hpp"
#include "conversion/sequence.hpp"
#include "surface/surface.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

// Feeds invented tracks into the real conversion and gives the tests access to the files that come
// out. A picture is drawn on the surface and the conversion entered at the step that writes the
// stream, so no picture file has to be read. With the answers filled in it runs to the end;
// without them it stops ahead of the record. The fixture moves the whole process into a fresh
// directory, which the relative file names depend on.
void ShowOnSurface(Surface& surface, const Picture& picture) {
    // Only marked pixels are drawn below, so the others count on the surface being clear after
    // this call.
    InitGraphWithoutWindow(surface, picture.width, picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            if (picture.marked[static_cast<std::size_t>(y) * picture.width + x]) {
                PutPixel(surface, x, y, MarkColour);
            }
        }
    }
}

void TrackDirectory::SetUp() {
    previous = std::filesystem::current_path();
    char pattern[] = "/tmp/trackfile_test.XXXXXX";
    // mkdtemp writes the real name over the X's, so it needs an array it can change.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
}

void TrackDirectory::TearDown() {
    // The process leaves the directory before it is removed.
    std::filesystem::current_path(previous);
    // Files made read-only by a test must not stop the clean-up.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(directory, ignored);
}

// Sorted because a directory gives its entries in no fixed order. Names starting with a dot are
// included, so temporary files show.
std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives no bytes.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The run's conversion, the picture on its surface, at the step that writes the stream.
void StartConversion(Run& run, const TrackInput& input) {
    ShowOnSurface(run.surface, input.picture);
    Conversion& conversion = run.conversion;
    conversion.trackName = input.name;
    conversion.width = input.picture.width;
    conversion.height = input.picture.height;
    conversion.next = ConversionStep::WriteStream; // the picture is on the surface already
    conversion.placed = true;
    conversion.segments = input.segments;
    conversion.start = input.start;
}

} // namespace

void MakeTrackFile(const TrackInput& input) {
    Run run;
    StartConversion(run, input);
    // Set before the conversion continues, so it does not stop for the questions.
    run.conversion.answered = true;
    run.conversion.answers = TrackAnswers{input.laps, input.angle, input.comment};
    ContinueConversion(run);
    ASSERT_EQ(run.conversion.next, ConversionStep::Finished);
}

// The caller owns the run, so it outlives this call with its file unfinished.
void MakeTrackFileUpToTheAnswers(Run& run, const TrackInput& input) {
    StartConversion(run, input);
    ContinueConversion(run);
    ASSERT_EQ(run.conversion.next, ConversionStep::WriteRecord);
}

int RunTifilesCheck(const std::string& path, std::string& output) {
    // The quotes keep blanks in a name together; the path must hold no single quote itself. Error
    // text joins the output.
    const std::string command = std::string(VT_TIFILES_CHECK) + " '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, n);
    }
    const int status = pclose(pipe);
    // A checker ended by a signal gives -1, which none of its own exit codes equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
