// Helpers for the track-file tests (see track_support.hpp).

#include "tests/trackfile/track_support.hpp"

#include "control/console.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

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

Picture ClearPicture(std::int32_t width, std::int32_t height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.marked.assign(static_cast<std::size_t>(std::max(width, 0)) *
                              static_cast<std::size_t>(std::max(height, 0)),
                          false);
    return picture;
}

Picture WithBoxes(Picture picture, const std::vector<Box>& boxes) {
    for (const Box& box : boxes) {
        for (std::int32_t y = box.y; y < box.y + box.height; ++y) {
            for (std::int32_t x = box.x; x < box.x + box.width; ++x) {
                picture.marked[static_cast<std::size_t>(y) * picture.width + x] = true;
            }
        }
    }
    return picture;
}

Picture AlternatePixels(std::int32_t width, std::int32_t height) {
    Picture picture = ClearPicture(width, height);
    for (std::size_t i = 0; i < picture.marked.size(); i += 2) {
        picture.marked[i] = true;
    }
    return picture;
}

Picture AlternateRows(std::int32_t width, std::int32_t height) {
    Picture picture = ClearPicture(width, height);
    for (std::int32_t y = 0; y < height; y += 2) {
        for (std::int32_t x = 0; x < width; ++x) {
            picture.marked[static_cast<std::size_t>(y) * width + x] = true;
        }
    }
    return picture;
}

void ShowOnSurface(const Picture& picture) {
    InitGraph(picture.width, picture.height, "t");
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            if (picture.marked[static_cast<std::size_t>(y) * picture.width + x]) {
                PutPixel(x, y, MarkColour);
            }
        }
    }
}

// Run lengths from the colour changes: a new run begins wherever a pixel
// differs from the colour the runs have reached, starting from marked.
Bytes ExpectedRunStream(const Picture& picture) {
    std::vector<std::uint32_t> runs;
    bool colour = true;
    std::uint32_t length = 0;
    for (const bool pixel : picture.marked) {
        if (pixel != colour) {
            runs.push_back(length);
            colour = pixel;
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);

    Bytes stream;
    for (const std::uint32_t n : runs) {
        if (n < 255) {
            stream.push_back(static_cast<std::uint8_t>(n));
        } else {
            stream.push_back(0xFF);
            stream.push_back(static_cast<std::uint8_t>(n >> 8));
            stream.push_back(static_cast<std::uint8_t>(n & 0xFF));
        }
    }
    return stream;
}

void TrackDirectory::SetUp() {
    previous = std::filesystem::current_path();
    char pattern[] = "/tmp/trackfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
}

void TrackDirectory::TearDown() {
    std::filesystem::current_path(previous);
    // Files made read-only by a test must not stop the clean-up.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(directory, ignored);
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string TypedAnswers(const TrackInput& input) {
    return input.lapsAnswer + "\r" + input.angleAnswer + "\r" + input.comment + "\r";
}

std::string MakeTrackFile(const TrackInput& input) {
    ShowOnSurface(input.picture);
    FakeTerminal terminal = OpenFakeTerminal(TypedAnswers(input));
    ByteFile track;
    CreateTrackFile(track, input.name);
    WriteRunStream(track, input.picture.width, input.picture.height);
    CloseGraph();
    WriteContainerHeader(track, input.name);
    WriteTrackRecord(track, input.picture.width, input.picture.height, input.segments, input.start);
    AppendComment(track);
    FinishTrackFile(track);
    const std::string shown = Screen(terminal);
    CloseFakeTerminal(terminal);
    return shown;
}

namespace {

void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendBig16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void PutLittle(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

std::string HexAround(const Bytes& bytes, std::size_t at) {
    const std::size_t from = at >= 8 ? at - 8 : 0;
    std::string dump;
    char cell[8];
    for (std::size_t i = from; i < std::min(bytes.size(), from + 24); ++i) {
        std::snprintf(cell, sizeof cell, i == at ? "[%02X]" : " %02X ", bytes[i]);
        dump += cell;
    }
    return dump;
}

} // namespace

Bytes ExpectedTrackFile(const TrackInput& input) {
    Bytes file;
    Append(file, "**TI92**");                                 // 0   signature
    file.insert(file.end(), {0x01, 0x00});                    // 8   fixed
    Append(file, "main");                                     // 10  folder
    file.insert(file.end(), {0x00, 0x20, 0x20, 0x20});        //     zero, three blanks
    Append(file, "Track for Vantrel hiding in a string    "); // 18  file comment
    file.insert(file.end(), {0x01, 0x00});                    // 58  one variable
    file.insert(file.end(), {0x52, 0x00, 0x00, 0x00});        // 60  data at 82
    for (std::size_t i = 0; i < 8; ++i) {                     // 64  variable name
        file.push_back(i < input.name.size() ? static_cast<std::uint8_t>(input.name[i]) : 0x00);
    }
    file.insert(file.end(), {0x0C, 0x00, 0x00, 0x00}); // 72  string, no attribute, reserved
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x00}); // 76  file length, filled in below
    file.insert(file.end(), {0xA5, 0x5A});             // 80  data marker
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x00}); // 82  data block
    file.insert(file.end(), {0x00, 0x00});             // 86  variable size, filled in below
    Append(file, "SC");                                // 88  record magic
    AppendBig16(file, static_cast<std::uint32_t>(input.picture.width / 8)); // 90
    AppendBig16(file, static_cast<std::uint32_t>(input.picture.height));    // 92
    file.insert(file.end(), {0x75, 0x30, 0x58, 0x58, 0x58, 0x00});          // 94  preset 1
    file.insert(file.end(), {0x03, 0xE7, 0x58, 0x58, 0x58, 0x00});          // 100 preset 2
    AppendBig16(file, static_cast<std::uint16_t>(input.laps));              // 106
    AppendBig16(file, static_cast<std::uint32_t>(static_cast<std::uint16_t>(input.start.x)) * 64);
    AppendBig16(file, static_cast<std::uint32_t>(static_cast<std::uint16_t>(input.start.y)) * 64);
    AppendBig16(file, static_cast<std::uint16_t>(input.angle)); // 112
    for (const Segment& segment : input.segments) {             // 114
        for (const std::int16_t value : {segment.x1, segment.y1, segment.x2, segment.y2}) {
            AppendBig16(file, static_cast<std::uint16_t>(value));
        }
    }
    const Bytes stream = ExpectedRunStream(input.picture); // 146
    file.insert(file.end(), stream.begin(), stream.end());
    file.push_back(0x00); // the string's opening zero
    Append(file, input.comment);
    file.insert(file.end(), {0x00, 0x2D}); // closing zero, string tag

    const std::size_t variableSize = file.size() - 88;
    file[86] = static_cast<std::uint8_t>(variableSize >> 8);
    file[87] = static_cast<std::uint8_t>(variableSize & 0xFF);
    std::uint32_t sum = 0;
    for (std::size_t i = 86; i < file.size(); ++i) {
        sum += file[i];
    }
    file.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    file.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    PutLittle(file, 76, static_cast<std::uint32_t>(file.size()), 4);
    return file;
}

testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    while (at < common && actual[at] == expected[at]) {
        ++at;
    }
    if (at == common && actual.size() == expected.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "first difference at offset " << at << " (0x" << std::hex << at << std::dec
           << "); sizes " << actual.size() << " actual, " << expected.size() << " expected\n"
           << "  actual:   " << HexAround(actual, at) << "\n"
           << "  expected: " << HexAround(expected, at);
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    if (from >= bytes.size()) {
        return {};
    }
    const std::size_t to = std::min(bytes.size(), from + count);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

int RunTifilesCheck(const std::string& path, std::string& output) {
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
