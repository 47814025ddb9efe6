// SPDX-License-Identifier: GPL-2.0-or-later
// vt_inspect: the checks of a track file, the report, the PNG and the BMP that
// converts back to the same track.

#include "inspect/inspect.hpp"
#include "inspect/track_pictures.hpp"

#include "base/bytefile.hpp"
#include "base/calculator_text.hpp"
#include "base/escape.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"
#include "picture/picture.hpp"
#include "surface/surface.hpp"
#include "tests/trackfile/track_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A track made from its parts by the format's tables, independently of the
// code that writes tracks.
TrackInput OvalInput() {
    TrackInput input;
    input.name = "oval";
    input.picture =
        WithBoxes(ClearPicture(32, 16),
                  {{0, 0, 32, 2}, {0, 14, 32, 2}, {0, 0, 2, 16}, {30, 0, 2, 16}, {10, 6, 12, 4}});
    input.segments = {Segment{2, 2, 2, 6}, Segment{22, 2, 22, 6}, Segment{2, 2, 22, 2},
                      Segment{2, 6, 22, 6}};
    input.start = StartPoint{5, 3};
    input.laps = 3;
    input.angle = -90;
    input.comment = "Two boxes";
    return input;
}

// The checksum over 86 to the string tag, written again after a damage so that
// the damage is the only fault.
void Reseal(Bytes& bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 86; i + 2 < bytes.size(); ++i) {
        sum = static_cast<std::uint16_t>(sum + bytes[i]);
    }
    bytes[bytes.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    bytes[bytes.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
}

bool ReportsFailure(const TrackReport& report, std::size_t offset, const std::string& field) {
    for (const CheckResult& failure : report.failures) {
        if (failure.offset == offset && failure.field.find(field) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string Failures(const TrackReport& report) {
    std::string text;
    for (const CheckResult& failure : report.failures) {
        text += "  offset " + std::to_string(failure.offset) + " " + failure.field + ": expected " +
                failure.expected + ", found " + failure.found + "\n";
    }
    return text;
}

TEST(InspectTrack, ASoundTrackPassesEveryCheckAndShowsItsParts) {
    const TrackInput input = OvalInput();
    const TrackReport report = InspectTrack(TrackFileOf(input), 0);
    EXPECT_TRUE(report.failures.empty()) << Failures(report);
    // Every check is listed as holding, with what it found.
    EXPECT_EQ(report.checks.size(), 26u);
    for (const CheckResult& check : report.checks) {
        EXPECT_TRUE(check.holds && !check.field.empty() && !check.expected.empty() &&
                    !check.found.empty())
            << check.field << " at " << check.offset;
    }
    EXPECT_EQ(report.name, "oval");
    EXPECT_EQ(report.width, 32);
    EXPECT_EQ(report.height, 16);
    EXPECT_EQ(report.laps, 3);
    EXPECT_EQ(report.startAngle, -90);
    EXPECT_EQ(report.startX, 5 * 64);
    EXPECT_EQ(report.startY, 3 * 64);
    EXPECT_EQ(report.segments[3].x2, 22);
    EXPECT_EQ(report.comment, "Two boxes");
    EXPECT_EQ(report.streamLength, ExpectedRunStream(input.picture).size());
    ASSERT_EQ(report.pixels.size(), 32u * 16u);
    for (std::size_t i = 0; i < report.pixels.size(); ++i) {
        ASSERT_EQ(report.pixels[i] != 0, input.picture.marked[i]) << "pixel " << i;
    }
}

struct Damage {
    const char* name;
    void (*apply)(Bytes& bytes);
    bool reseal;        // write the checksum again, so that only this damage shows
    std::size_t offset; // where the report must place the failure (SIZE_MAX: from the end)
    const char* field;
};

constexpr std::size_t kFromEnd = static_cast<std::size_t>(-1);

const Damage kDamages[] = {
    {"signature", [](Bytes& b) { b[2] = 'X'; }, true, 0, "signature"},
    {"fixed pair", [](Bytes& b) { b[9] = 1; }, true, 8, "fixed bytes"},
    {"folder blank made zero", [](Bytes& b) { b[17] = 0; }, true, 10, "folder"},
    {"file comment", [](Bytes& b) { b[20] = 'x'; }, true, 18, "file comment"},
    {"entry count", [](Bytes& b) { b[58] = 2; }, true, 58, "number of variables"},
    {"data offset", [](Bytes& b) { b[60] = 0x53; }, true, 60, "data offset"},
    {"name padding", [](Bytes& b) { b[70] = 'x'; }, true, 70, "variable name padding"},
    // A control code in the name, as vt_build --like refuses it.
    {"name control code", [](Bytes& b) { b[66] = 0x01; }, true, 66, "variable name"},
    {"name delete code", [](Bytes& b) { b[64] = 0x7F; }, true, 64, "variable name"},
    {"type", [](Bytes& b) { b[72] = 0x0B; }, true, 72, "variable type"},
    {"attribute", [](Bytes& b) { b[73] = 1; }, true, 73, "attribute"},
    {"reserved", [](Bytes& b) { b[75] = 1; }, true, 74, "reserved"},
    {"file length", [](Bytes& b) { b[76] ^= 1; }, true, 76, "file length"},
    {"huge file length", [](Bytes& b) { b[76] = b[77] = b[78] = b[79] = 0xFF; }, true, 76,
     "file length"},
    {"marker", [](Bytes& b) { b[81] = 0x5B; }, true, 80, "data marker"},
    {"data start", [](Bytes& b) { b[83] = 1; }, true, 82, "start of the data block"},
    {"variable size", [](Bytes& b) { b[87] ^= 4; }, true, 86, "variable size"},
    {"huge variable size", [](Bytes& b) { b[86] = b[87] = 0xFF; }, true, 86, "variable size"},
    {"checksum", [](Bytes& b) { b[b.size() - 1] ^= 0x10; }, false, kFromEnd, "checksum"},
    {"string tag", [](Bytes& b) { b[b.size() - 3] = 0x2C; }, true, kFromEnd, "string tag"},
    {"closing zero", [](Bytes& b) { b[b.size() - 4] = 'x'; }, true, kFromEnd, "closing zero"},
    {"record magic", [](Bytes& b) { b[89] = 'D'; }, true, 88, "record magic"},
    {"first preset", [](Bytes& b) { b[95] = 0x31; }, true, 94, "first preset slot"},
    {"second preset", [](Bytes& b) { b[104] = 'Y'; }, true, 100, "second preset slot"},
    {"stream covers too few pixels", [](Bytes& b) { b[146] -= 1; }, true, 146, "run-length stream"},
};

TEST(InspectTrack, EachDamagedFieldIsReportedWithItsOffset) {
    const Bytes sound = TrackFileOf(OvalInput());
    for (const Damage& damage : kDamages) {
        Bytes bytes = sound;
        damage.apply(bytes);
        if (damage.reseal) {
            Reseal(bytes);
        }
        const TrackReport report = InspectTrack(bytes, 0);
        std::size_t offset = damage.offset;
        if (offset == kFromEnd) {
            const std::string field = damage.field;
            offset = field == "checksum"     ? bytes.size() - 2
                     : field == "string tag" ? bytes.size() - 3
                                             : bytes.size() - 4;
        }
        EXPECT_TRUE(ReportsFailure(report, offset, damage.field)) << damage.name << ": got\n"
                                                                  << Failures(report);
        EXPECT_EQ(report.failures.size(), 1u) << damage.name << ": got\n" << Failures(report);
        // The same checks are made as on the sound file; only the damaged one fails.
        ASSERT_EQ(report.checks.size(), InspectTrack(sound, 0).checks.size()) << damage.name;
        std::size_t failing = 0;
        for (const CheckResult& check : report.checks) {
            if (!check.holds) {
                ++failing;
                EXPECT_EQ(check.offset, report.failures[0].offset) << damage.name;
                EXPECT_EQ(check.found, report.failures[0].found) << damage.name;
            }
        }
        EXPECT_EQ(failing, 1u) << damage.name;
    }
}

// A name that would make its file's name a path, and a comment with a control
// code or longer than an answer line, fail their check: the judgement that
// vt_build makes of the texts it takes from a track.
TEST(InspectTrack, ANameThatIsAPathOrACommentThatActsOnTheTerminalFails) {
    const struct {
        const char* what;
        std::string name;
        std::string comment;
        std::size_t offset; // from the name, or from the comment's start
        const char* field;
        const char* found;
    } cases[] = {
        {"name of a parent folder", "../evil", "c", 2, "variable name", "\"/\""},
        {"name from the root", "/root/x", "c", 0, "variable name", "\"/\""},
        {"name with a backslash", "a\\b", "c", 1, "variable name", "\"\\\""},
        {"name with a drive", "c:x", "c", 1, "variable name", "\":\""},
        {"name of the parent folder", "..", "c", 0, "variable name", "\"..\""},
        {"name of this folder", ".", "c", 0, "variable name", "\".\""},
        // A command line would take these for options, or part of one.
        {"name with blanks around an option", " -rf ", "c", 0, "variable name", "\" \""},
        {"name with a blank inside", "my track", "c", 2, "variable name", "\" \""},
        {"name of an option", "-o", "c", 0, "variable name", "\"-o\""},
        {"name of the help option", "--help", "c", 0, "variable name", "\"--help\""},
        {"comment that clears the screen", "oval", "a\x1B[2J", 1, "comment", "the control code 1B"},
        {"comment with a line break", "oval", "a\nb", 1, "comment", "the control code 0A"},
        {"comment with a delete", "oval", "ab\x7F", 2, "comment", "the control code 7F"},
        {"comment longer than an answer line", "oval", std::string(127, 'c'), 126, "comment",
         "127 characters"},
    };
    for (const auto& c : cases) {
        TrackInput input = OvalInput();
        input.name = c.name;
        input.comment = c.comment;
        const Bytes bytes = TrackFileOf(input);
        const TrackReport report = InspectTrack(bytes, 0);
        const std::size_t commentAt = bytes.size() - 4 - c.comment.size();
        const std::size_t offset =
            (std::string(c.field) == "comment" ? commentAt : kVariableNameAt) + c.offset;
        ASSERT_EQ(report.failures.size(), 1u) << c.what << ": got\n" << Failures(report);
        EXPECT_EQ(report.failures[0].offset, offset) << c.what;
        EXPECT_EQ(report.failures[0].field, c.field) << c.what;
        EXPECT_EQ(report.failures[0].found, c.found) << c.what;
        EXPECT_TRUE(report.failures[0].ofStoredText) << c.what;
        EXPECT_EQ(report.checks.size(), 26u) << c.what;
    }
    // Two dots inside a name, a "-" behind its first character, the longest
    // comment and every code from 32 up pass.
    TrackInput input = OvalInput();
    input.name = "a-b";
    EXPECT_TRUE(InspectTrack(TrackFileOf(input), 0).failures.empty());
    input.name = "a..b";
    input.comment = std::string(126, 'c');
    EXPECT_TRUE(InspectTrack(TrackFileOf(input), 0).failures.empty());
    std::string high;
    for (int code = 0x80; code < 0x100; code += 2) {
        high += static_cast<char>(code);
    }
    input.comment = high;
    EXPECT_TRUE(InspectTrack(TrackFileOf(input), 0).failures.empty());
}

// What no program that makes tracks could make fails its check: a picture
// smaller than the pointer's square or larger than a picture may be, a
// segment end or start off the picture (as the placement keeps them: the
// square's corner, 0 to the width - 8 and the height - 8).
TEST(InspectTrack, APictureOrAPositionNoProgramCouldMakeFails) {
    const auto at = [](std::size_t segment, bool second) {
        return kSegmentsAt + segment * kSegmentWidth + (second ? 4 : 0);
    };
    const struct {
        const char* what;
        Picture picture;
        SegmentTable segments;
        StartPoint start;
        std::vector<std::pair<std::size_t, std::string>> failures; // offset, found
    } cases[] = {
        {"no picture at all, positions outside it",
         ClearPicture(0, 0),
         {Segment{1, 1, 2, 2}, {}, {}, {}},
         {3, 3},
         {{kWidthBytesAt, "0 x 0 pixels"}, {kStartXAt, "0 x 0 pixels"}}},
        {"lower than the pointer's square",
         WithBoxes(ClearPicture(16, 7), {{0, 6, 1, 1}}),
         {},
         {},
         {{kWidthBytesAt, "16 x 7 pixels"}, {kStartXAt, "16 x 7 pixels"}}},
        {"a segment's end past the right edge",
         OvalInput().picture,
         {Segment{0, 0, 25, 8}, {}, {}, {}},
         {},
         {{at(0, true), "segment 1's second end at (25, 8)"}}},
        {"segments below and left of the picture",
         OvalInput().picture,
         {Segment{0, 0, 0, 0}, {}, Segment{-1, 0, 0, 9}, {}},
         {},
         {{at(2, false), "segment 3's first end at (-1, 0)"},
          {at(2, true), "segment 3's second end at (0, 9)"}}},
        {"the start past the bottom edge",
         OvalInput().picture,
         {},
         {5, 9},
         {{kStartXAt, "the start at (5, 9)"}}},
        {"at the very corner",
         OvalInput().picture,
         {Segment{24, 8, 0, 0}, {}, {}, {}},
         {24, 8},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackInput input = OvalInput();
        input.picture = c.picture;
        input.segments = c.segments;
        input.start = c.start;
        const TrackReport report = InspectTrack(TrackFileOf(input), 0);
        ASSERT_EQ(report.failures.size(), c.failures.size()) << Failures(report);
        for (std::size_t i = 0; i < c.failures.size(); ++i) {
            EXPECT_EQ(report.failures[i].offset, c.failures[i].first) << Failures(report);
            EXPECT_EQ(report.failures[i].found, c.failures[i].second) << Failures(report);
            EXPECT_FALSE(report.failures[i].ofStoredText);
        }
        EXPECT_EQ(report.checks.size(), 26u);
    }
}

// The checks without the picture: the same report, sound or damaged, with no
// pixels held, for the callers that only say what a track holds.
TEST(CheckTrack, GivesInspectTracksReportWithoutThePicture) {
    const Bytes sound = TrackFileOf(OvalInput());
    std::vector<Bytes> files = {sound};
    for (const Damage& damage : kDamages) {
        Bytes bytes = sound;
        damage.apply(bytes);
        if (damage.reseal) {
            Reseal(bytes);
        }
        files.push_back(bytes);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TrackReport full = InspectTrack(files[i], 0);
        const TrackReport checked = CheckTrack(files[i], 0);
        EXPECT_TRUE(checked.pixels.empty()) << "file " << i;
        EXPECT_EQ(Failures(checked), Failures(full)) << "file " << i;
        EXPECT_EQ(checked.checks.size(), full.checks.size()) << "file " << i;
        EXPECT_EQ(checked.name, full.name) << "file " << i;
        EXPECT_EQ(checked.runCount, full.runCount) << "file " << i;
        EXPECT_EQ(checked.streamLength, full.streamLength) << "file " << i;
        EXPECT_EQ(checked.comment, full.comment) << "file " << i;
        EXPECT_EQ(checked.segments[3].x2, full.segments[3].x2) << "file " << i;
    }
    EXPECT_FALSE(InspectTrack(sound, 0).pixels.empty());
}

TEST(InspectTrack, StreamFaultsAreTold) {
    const TrackInput input = OvalInput();
    const Bytes sound = TrackFileOf(input);
    const std::size_t r = ExpectedRunStream(input.picture).size();
    const struct {
        const char* name;
        void (*apply)(Bytes& bytes, std::size_t r);
        const char* found;
    } cases[] = {
        // A long code whose two length bytes are cut off by the opening zero.
        {"long code cut short", [](Bytes& b, std::size_t n) { b[146 + n - 1] = 0xFF; },
         "cut short"},
        {"runs past the picture", [](Bytes& b, std::size_t) { b[147] += 200; }, "runs covering"},
        {"bytes left over", [](Bytes& b, std::size_t n) { b.insert(b.begin() + 146 + n, 1); },
         "left over"},
        {"later run of 0", [](Bytes& b, std::size_t) { b[147] = 0; }, "run of 0"},
    };
    for (const auto& c : cases) {
        Bytes bytes = sound;
        c.apply(bytes, r);
        // Keep the container sound around the changed stream.
        const std::size_t size = bytes.size() - 90;
        bytes[86] = static_cast<std::uint8_t>(size >> 8);
        bytes[87] = static_cast<std::uint8_t>(size & 0xFF);
        bytes[76] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
        bytes[77] = static_cast<std::uint8_t>(bytes.size() >> 8);
        Reseal(bytes);
        const TrackReport report = InspectTrack(bytes, 0);
        bool told = false;
        for (const CheckResult& failure : report.failures) {
            told = told || (failure.field == "run-length stream" &&
                            failure.found.find(c.found) != std::string::npos);
        }
        EXPECT_TRUE(told) << c.name << ": got\n" << Failures(report);
        EXPECT_TRUE(report.pixels.empty() || std::string(c.name) == "later run of 0") << c.name;
    }
}

TEST(InspectTrack, CutShortOrForeignFilesFailWithoutReadingPastTheirEnd) {
    const Bytes sound = TrackFileOf(OvalInput());
    for (std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{87}, std::size_t{88},
          std::size_t{146}, std::size_t{150}, sound.size() - 1}) {
        const Bytes cut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length));
        const TrackReport report = InspectTrack(cut, 0);
        EXPECT_FALSE(report.failures.empty()) << "cut to " << length;
        EXPECT_TRUE(report.pixels.empty() || length == sound.size() - 1) << "cut to " << length;
    }
    const Bytes bmpLike = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    EXPECT_TRUE(ReportsFailure(InspectTrack(bmpLike, 0), 0, "signature"));
}

TEST(InspectTrack, AWidthNotAMultipleOf8IsFoundWithWidthGiven) {
    // Tracks of 13-pixel rows stored as one byte (read as 8 pixels): the runs
    // pass the 8-pixel picture's end inside a run, or end a run exactly there
    // and leave bytes over; either way the width that fits is named.
    const struct {
        const char* name;
        std::int32_t height;
        std::vector<Box> boxes;
        const char* told; // besides the hint
    } cases[] = {
        {"runs past the end", 9, {{0, 0, 13, 1}, {0, 8, 5, 1}}, "runs covering"},
        // The pixel at (12, 4) is the 65th: a run ends at 8 x 8.
        {"a run ends at the end", 8, {{12, 4, 1, 1}}, "left over"},
    };
    for (const auto& c : cases) {
        TrackInput input = OvalInput();
        input.picture = WithBoxes(ClearPicture(13, c.height), c.boxes);
        // Positions on the 8 x 8 picture the record's width gives, and on the 13 x 8 one.
        input.segments = {Segment{0, 0, 0, 0}, Segment{0, 0, 0, 0}, Segment{0, 0, 0, 0},
                          Segment{0, 0, 0, 0}};
        input.start = StartPoint{0, 0};
        const Bytes bytes = TrackFileOf(input);

        const TrackReport guessed = InspectTrack(bytes, 0);
        EXPECT_EQ(guessed.width, 8) << c.name; // 13 / 8 = 1 byte, read as 8 pixels
        ASSERT_FALSE(guessed.failures.empty()) << c.name;
        const std::string& found = guessed.failures.back().found;
        EXPECT_NE(found.find("try --width 13"), std::string::npos) << c.name << Failures(guessed);
        EXPECT_NE(found.find(c.told), std::string::npos) << c.name << Failures(guessed);
        const std::string shown = FormatReport(guessed, "old.89s");
        EXPECT_NE(shown.find("(width taken as 1 byte x 8;"), std::string::npos) << shown;

        const TrackReport given = InspectTrack(bytes, 13);
        EXPECT_TRUE(given.failures.empty()) << c.name << Failures(given);
        EXPECT_TRUE(given.widthGiven);

        const TrackReport wrong = InspectTrack(bytes, 12);
        ASSERT_FALSE(wrong.failures.empty()) << c.name;
        EXPECT_NE(wrong.failures.back().found.find("try --width 13"), std::string::npos)
            << c.name << Failures(wrong);
    }
}

TEST(InspectReport, NamesEveryPartAndEachFailedCheck) {
    const TrackInput input = OvalInput();
    const std::string sound = FormatReport(InspectTrack(TrackFileOf(input), 0), "oval.89s");
    for (const char* part : {"oval.89s", "\"oval\"", "32 x 16 pixels (width taken as 4 bytes x 8;",
                             "laps       3", "(5, 3) pixels, angle -90 degrees",
                             "segment 4  (2, 6) - (22, 6)", "\"Two boxes\"", "checks hold"}) {
        EXPECT_NE(sound.find(part), std::string::npos) << part << " missing from\n" << sound;
    }
    Bytes damaged = TrackFileOf(input);
    damaged[58] = 2;
    Reseal(damaged);
    const std::string report = FormatReport(InspectTrack(damaged, 0), "oval.89s");
    EXPECT_NE(report.find("offset 58, number of variables: expected 1 (01 00), found 2 (02 00)"),
              std::string::npos)
        << report;
}

// Whether text is well-formed UTF-8 holding no character that acts on a
// terminal or changes how the line reads: C0 controls but the line end, DEL,
// C1 controls, bidirectional controls, line and paragraph separators.
bool IsHarmlessUtf8(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        if (!NextUtf8Character(text, at, c)) {
            return false;
        }
        const bool harmful = (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
                             c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069);
        if (harmful) {
            return false;
        }
    }
    return true;
}

TEST(InspectReport, ShowsTextFromTheFileWholeAndHarmless) {
    TrackInput input = OvalInput();
    // Longer than any line buffer, and every code a comment can hold: the
    // calculator's characters, whatever they would be as bytes on a terminal
    // (ESC, CSI, a line end, UTF-8's bidirectional override E2 80 AE).
    std::string every;
    for (int code = 1; code < 256; ++code) {
        every += static_cast<char>(code);
    }
    input.comment = std::string(300, 'c') + every + "\xE2\x80\xAE" + "cba";
    input.name = "o\xE2\x80\xAEv";
    const TrackReport inspected = InspectTrack(TrackFileOf(input), 0);
    const std::string report = FormatReport(inspected, "x\n.89s");
    EXPECT_EQ(report.rfind("x\\x0A.89s\n", 0), 0u) << report;
    EXPECT_TRUE(IsHarmlessUtf8(report)) << report;
    // Each text on its one line, whole, as the calculator's characters.
    const std::string commentLine = "  comment    \"" + std::string(300, 'c');
    const std::size_t commentAt = report.find(commentLine);
    ASSERT_NE(commentAt, std::string::npos) << report;
    const std::string shown =
        report.substr(commentAt, report.find('\n', commentAt) - commentAt + 1);
    EXPECT_EQ(shown, "  comment    " + Quoted(CalculatorCodesAsUtf8(input.comment)) + "\n");
    EXPECT_NE(shown.find("cba\"\n"), std::string::npos) << shown;
    EXPECT_NE(report.find("name       " + Quoted(CalculatorCodesAsUtf8(input.name)) + "\n"),
              std::string::npos)
        << report;
    // The JSON form too: only ASCII, its strings the same characters.
    const std::string json = FormatJsonReport(inspected, "x\n.89s");
    EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) {
        return c == '\n' || (c >= 0x20 && c < 0x7F);
    })) << json;
    const nlohmann::json parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["comment"]["text"], CalculatorCodesAsUtf8(input.comment));
    EXPECT_EQ(parsed["name"]["text"], CalculatorCodesAsUtf8(input.name));
}

// The calculator's own characters beyond ASCII are shown as themselves, in
// UTF-8, in both forms of the report.
TEST(InspectReport, ShowsTheCalculatorsCharactersInUtf8) {
    TrackInput input = OvalInput();
    input.name = "tr\xE8s";                // "très"
    input.comment = "tr\xE8s rapide \x85"; // "très rapide δ": 0x85 is the calculator's delta
    const TrackReport inspected = InspectTrack(TrackFileOf(input), 0);
    EXPECT_TRUE(inspected.failures.empty()) << Failures(inspected);
    const std::string report = FormatReport(inspected, "t.89s");
    EXPECT_NE(report.find("name       \"tr\xC3\xA8s\"\n"), std::string::npos) << report;
    EXPECT_NE(report.find("comment    \"tr\xC3\xA8s rapide \xCE\xB4\"\n"), std::string::npos)
        << report;
    const nlohmann::json json = nlohmann::json::parse(FormatJsonReport(inspected, "t.89s"));
    EXPECT_EQ(json["name"]["text"], "tr\xC3\xA8s");
    EXPECT_EQ(json["name"]["hex"], "74 72 E8 73");
    EXPECT_EQ(json["comment"]["text"], "tr\xC3\xA8s rapide \xCE\xB4");
}

// ---- The program as a whole ----

struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs a shell command line; its output is standard output, and standard
// error too unless left out.
ProgramRun RunShell(const std::string& command, bool withErrors = true) {
    ProgramRun run;
    FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.out.append(chunk, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun RunInspect(const std::string& arguments, bool withErrors = true) {
    return RunShell(std::string(VT_INSPECT_PATH) + " " + arguments, withErrors);
}

class InspectProgram : public TrackDirectory {};

TEST_F(InspectProgram, ExitStatusSaysWhetherTheFileIsSound) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    Bytes damaged = TrackFileOf(OvalInput());
    damaged[0] = 'x';
    WriteFileBytes("bad.89s", damaged);
    WriteFileBytes("empty.89s", {});
    TrackInput path = OvalInput();
    path.name = "../evil";
    WriteFileBytes("path.89s", TrackFileOf(path));
    TrackInput escape = OvalInput();
    escape.comment = "a\x1B[2J";
    WriteFileBytes("escape.89s", TrackFileOf(escape));

    const struct {
        const char* arguments;
        int status;
        const char* says;
    } cases[] = {
        {"oval.89s", 0, "checks hold"},
        {"bad.89s", 1, "offset 0, signature"},
        {"empty.89s", 1, "\"empty.89s\" is empty, not a track file"},
        {"path.89s", 1, "offset 66, variable name: expected a file's name alone, without a folder"},
        {"escape.89s", 1,
         "comment: expected the calculator's characters (codes 32 to 255, 127 excepted), found "
         "the control code 1B"},
        {"missing.89s", 1, "cannot open \"missing.89s\""},
        {".", 1, "cannot open \".\": Is a directory"},
        {"/dev/null", 1, "cannot open \"/dev/null\": it is a character device, not a file"},

        {"", 2, "no track file given"},
        {"--width oval.89s", 2, "needs a whole number"},
        {"--width 0 oval.89s", 2, "needs a whole number"},
        {"--scale 999 oval.89s", 2, "needs a whole number"},
        {"--frobnicate oval.89s", 2, "unknown option"},
        {"oval.89s bad.89s", 2, "not several"},
        {"--png", 2, "needs a value"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunInspect(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

// A usage error is one line that points to --help, and writes nothing.
TEST_F(InspectProgram, AUsageErrorIsOneLineThatPointsToHelp) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    const struct {
        const char* arguments;
        const char* line;
    } cases[] = {
        {"", "no track file given"},
        {"--png '' oval.89s", "--png needs a file name"},
        {"--bmp '' oval.89s", "--bmp needs a file name"},
        {"--scale 0 oval.89s", "--scale needs a whole number from 1 to 64, not \"0\""},
        {"$(printf -- '--x\\033[2J') oval.89s", "unknown option \"--x\\x1B[2J\""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunInspect(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.out, "vt_inspect: " + std::string(c.line) + " (see vt_inspect --help)\n")
            << c.arguments;
    }
    EXPECT_EQ(ListDirectory("."), (std::vector<std::string>{"oval.89s"}));
}

// Runs in a stream: each code is one byte, or three after FF.
std::size_t RunsIn(const Bytes& stream) {
    std::size_t runs = 0;
    for (std::size_t at = 0; at < stream.size(); at += stream[at] == 0xFF ? 3 : 1) {
        ++runs;
    }
    return runs;
}

TEST_F(InspectProgram, TheJsonReportParsesBackWithEveryField) {
    const TrackInput input = OvalInput();
    const Bytes sound = TrackFileOf(input);
    WriteFileBytes("oval.89s", sound);
    const ProgramRun run = RunInspect("--json oval.89s", false);
    EXPECT_EQ(run.status, 0);
    const nlohmann::json json = nlohmann::json::parse(run.out); // throws when it is not JSON

    const Bytes stream = ExpectedRunStream(input.picture);
    const unsigned checksum = sound[sound.size() - 2] | sound[sound.size() - 1] << 8;
    EXPECT_EQ(json["file"]["text"], "oval.89s");
    EXPECT_EQ(json["file"]["hex"], "6F 76 61 6C 2E 38 39 73");
    EXPECT_EQ(json["sound"], true);
    EXPECT_EQ(json["fileLength"], sound.size());
    EXPECT_EQ(json["name"]["text"], "oval");
    EXPECT_EQ(json["name"]["hex"], "6F 76 61 6C");
    EXPECT_EQ(json["width"], 32);
    EXPECT_EQ(json["height"], 16);
    EXPECT_EQ(json["widthBytes"], 4);
    EXPECT_EQ(json["widthGiven"], false);
    EXPECT_EQ(json["laps"], 3);
    EXPECT_EQ(json["start"],
              nlohmann::json::parse(R"({"x": 5, "y": 3, "storedX": 320, "storedY": 192})"));
    EXPECT_EQ(json["angle"], -90);
    EXPECT_EQ(json["segments"], nlohmann::json::parse(R"([{"x1": 2, "y1": 2, "x2": 2, "y2": 6},
        {"x1": 22, "y1": 2, "x2": 22, "y2": 6}, {"x1": 2, "y1": 2, "x2": 22, "y2": 2},
        {"x1": 2, "y1": 6, "x2": 22, "y2": 6}])"));
    EXPECT_EQ(json["comment"]["text"], "Two boxes");
    EXPECT_EQ(json["comment"]["hex"], "54 77 6F 20 62 6F 78 65 73");
    EXPECT_EQ(json["stream"]["bytes"], stream.size());
    EXPECT_EQ(json["stream"]["runs"], RunsIn(stream));
    EXPECT_EQ(json["checksum"]["stored"], checksum);
    EXPECT_EQ(json["checksum"]["computed"], checksum);
    ASSERT_EQ(json["checks"].size(), 26u);
    EXPECT_EQ(json["checks"][0], nlohmann::json::parse(R"({"field": "signature", "offset": 0,
        "expected": "2A 2A 54 49 39 32 2A 2A", "found": "2A 2A 54 49 39 32 2A 2A", "holds": true})"));
    for (const nlohmann::json& check : json["checks"]) {
        EXPECT_EQ(check["holds"], true) << check.dump();
    }
}

// A file name that is not UTF-8 loses no byte: the text form shows U+FFFD,
// the hexadecimal form the bytes.
// A file refused before its checks (empty, no link file, far too large, not
// there) still gets its JSON, with the file, the status and the check that failed.
TEST_F(InspectProgram, TheJsonReportOfAFileRefusedEarlyNamesItsFailedCheck) {
    WriteFileBytes("empty.89s", {});
    WriteFileBytes("text.89s", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteFileBytes("huge.89s", Bytes(std::size_t{1} << 21, 0));
    const struct {
        const char* file;
        const char* found;
    } cases[] = {
        {"empty.89s", "\"empty.89s\" is empty, not a track file"},
        {"text.89s", "\"text.89s\" is not a track file"},
        {"huge.89s", "\"huge.89s\" is 2097152 bytes long, far larger than any track file"},
        {"missing.89s", "cannot open \"missing.89s\": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunInspect(std::string("--json ") + c.file, false);
        EXPECT_EQ(run.status, 1);
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["file"]["text"], c.file);
        EXPECT_EQ(json["sound"], false);
        EXPECT_EQ(json["status"], 1);
        ASSERT_EQ(json["checks"].size(), 1u);
        EXPECT_EQ(json["checks"][0]["holds"], false);
        EXPECT_EQ(json["checks"][0]["field"], "track file");
        EXPECT_EQ(json["checks"][0]["found"].get<std::string>().rfind(c.found, 0), 0u)
            << json.dump();
        // The line in words goes to standard error as ever.
        const ProgramRun told =
            RunShell("(" + std::string(VT_INSPECT_PATH) + " --json " + c.file + " >/dev/null)");
        EXPECT_EQ(told.out.rfind(std::string("vt_inspect: ") + c.found, 0), 0u) << told.out;
    }
}

// Numbers take an optional "+", as every number the programs take does, and
// nothing else around their digits.
TEST_F(InspectProgram, ItsNumbersTakeTheSignRuleOfEveryProgram) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    const struct {
        const char* arguments;
        int status;
    } cases[] = {
        {"--width +32 oval.89s", 0},   {"--scale +2 --png p.png oval.89s", 0},
        {"--width ' 32' oval.89s", 2}, {"--width 32x oval.89s", 2},
        {"--width ++32 oval.89s", 2},  {"--scale -2 --png p.png oval.89s", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunInspect(c.arguments).status, c.status) << c.arguments;
    }
}

TEST_F(InspectProgram, TheJsonReportKeepsEveryByteOfTheFileName) {
    WriteFileBytes("\xFF\xFE.89s", TrackFileOf(OvalInput()));
    const ProgramRun run = RunInspect("--json $(printf '\\377\\376.89s')", false);
    EXPECT_EQ(run.status, 0);
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["file"]["hex"], "FF FE 2E 38 39 73");
    EXPECT_EQ(json["file"]["text"], "\xEF\xBF\xBD\xEF\xBF\xBD.89s");
}

TEST_F(InspectProgram, TheJsonReportOfADamagedFileKeepsItsBytesAndNamesTheFailure) {
    TrackInput input = OvalInput();
    input.comment = "h\xE9\x1B"; // the calculator's e acute and its up arrow
    Bytes damaged = TrackFileOf(input);
    damaged[0] = 'X';
    WriteFileBytes("bad.89s", damaged);
    const ProgramRun run = RunInspect("--json --png bad.png bad.89s", false);
    EXPECT_EQ(run.status, 1);
    // Standard output holds the JSON alone, although a picture was written too.
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["sound"], false);
    EXPECT_EQ(json["comment"]["text"], "h\xC3\xA9\xE2\xAC\x86"); // "hé⬆"
    EXPECT_EQ(json["comment"]["hex"], "68 E9 1B");
    std::vector<nlohmann::json> failed;
    for (const nlohmann::json& check : json["checks"]) {
        if (check["holds"] == false) {
            failed.push_back(check);
        }
    }
    // The up arrow is the control code 1B, which no name or comment may hold.
    ASSERT_EQ(failed.size(), 2u) << json["checks"].dump();
    EXPECT_EQ(failed[0], nlohmann::json::parse(R"({"field": "signature", "offset": 0,
        "expected": "2A 2A 54 49 39 32 2A 2A", "found": "58 2A 54 49 39 32 2A 2A", "holds": false})"));
    EXPECT_EQ(failed[1]["field"], "comment");
    EXPECT_EQ(failed[1]["found"], "the control code 1B");
    EXPECT_FALSE(ReadFileBytes("bad.png").empty());
}

// Decodes a PNG with libpng into RGB rows.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return read;
}

TEST_F(InspectProgram, ThePngShowsTheTrackItsSegmentsAndStart) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    const ProgramRun run = RunInspect("--png oval.png --scale 4 oval.89s");
    ASSERT_EQ(run.status, 0) << run.out;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPng("oval.png", width, height, rgb));
    ASSERT_EQ(width, 32 * 4);
    ASSERT_EQ(height, 16 * 4);
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    // In the one colouring that vt_conv's window shows as well.
    const auto shown = [](Rgb colour) {
        return std::array<int, 3>{colour.red, colour.green, colour.blue};
    };
    EXPECT_EQ(at(0, 0), shown(kShownMarked));                   // the frame is marked
    EXPECT_EQ(at(4 * 14 + 1, 4 * 4 + 1), shown(kShownCleared)); // inside it, away from lines
    EXPECT_EQ(at(4 * 16 + 2, 4 * 8 + 2), shown(kShownMarked));  // the inner box
    // Segment 2 runs down x = 22 + 4 = 26 (centres of clicked squares).
    EXPECT_EQ(at(4 * 26 + 2, 4 * 9 + 2), shown(kShownSegments[1]));
    // The start square's left edge at x = 5.
    EXPECT_EQ(at(4 * 5, 4 * 3 + 12), shown(kShownStart));
    // Segment 2's number beside its first end (the centre (26, 6), at PNG
    // pixel (106, 26)): a patch of its colour, 5 x 7 cells of 4 pixels,
    // above and right of it and kept inside the picture (from x = 108, y = 0),
    // over the marked frame.
    EXPECT_EQ(at(109, 1), shown(kShownSegments[1])); // the patch's border
    EXPECT_EQ(at(117, 9), shown(kShownSegments[1])); // a pixel the digit 2 leaves

    // And the whole picture as the golden one, compared pixel by pixel. After a
    // deliberate change of the drawing, VT_UPDATE_GOLDEN=1 writes it anew.
    const std::string goldenPath = std::string(VT_GOLDEN_DIR) + "/oval_scale4.png";
    if (std::getenv("VT_UPDATE_GOLDEN") != nullptr) {
        WriteFileBytes(goldenPath, ReadFileBytes("oval.png"));
    }
    int goldenWidth = 0;
    int goldenHeight = 0;
    std::vector<std::uint8_t> golden;
    ASSERT_TRUE(ReadPng(goldenPath, goldenWidth, goldenHeight, golden));
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        ASSERT_EQ(rgb[i], golden[i]) << "pixel " << (i / 3) % width << ", " << (i / 3) / width;
    }
}

// The picture a track of this width converts to now: widened to whole bytes
// with marked columns.
Picture WidenedToWholeBytes(const Picture& picture) {
    Picture widened = ClearPicture(TrackWidthOf(picture.width), picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < widened.width; ++x) {
            widened.marked[static_cast<std::size_t>(y) * widened.width + x] =
                x >= picture.width ||
                picture.marked[static_cast<std::size_t>(y) * picture.width + x];
        }
    }
    return widened;
}

// The BMP converts back to the very stream it came from; a track of a width
// that is no multiple of 8 (made before widening) to that of its widened
// picture; a track whose bottom-left pixel is cleared (made with --invert)
// with --invert.
TEST_F(InspectProgram, TheBmpConvertsBackToTheSameStream) {
    const Picture pictures[] = {
        OvalInput().picture,
        WithBoxes(ClearPicture(40, 24), {{0, 23, 1, 1}, {3, 3, 30, 2}, {7, 9, 1, 10}}),
        WithBoxes(ClearPicture(13, 9), {{0, 0, 13, 1}, {0, 8, 5, 1}, {12, 4, 1, 1}}),
        AlternatePixels(17, 8),
        WithBoxes(ClearPicture(16, 8), {{2, 2, 4, 4}}), // its bottom-left pixel cleared
    };
    int inverted = 0;
    for (const Picture& picture : pictures) {
        const bool invert =
            !picture.marked[static_cast<std::size_t>(picture.height - 1) * picture.width];
        inverted += invert ? 1 : 0;
        TrackInput input = OvalInput();
        input.picture = picture;
        // Positions on the smallest of the pictures.
        input.segments = {Segment{0, 0, 1, 0}, Segment{1, 0, 0, 0}, Segment{0, 0, 0, 0},
                          Segment{1, 0, 1, 0}};
        input.start = StartPoint{1, 0};
        MakeTrackFile(input);
        const Bytes first = ReadFileBytes("oval.89s");
        const ProgramRun run =
            RunInspect("--width " + std::to_string(picture.width) + " --bmp again.bmp oval.89s");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("convert it with --invert") != std::string::npos, invert) << run.out;

        Console console;
        Surface surface;
        ByteFile bmp;
        ASSERT_EQ(OpenForReading(bmp, "again.bmp").code, 0);
        PictureFormat format;
        std::string problem;
        ASSERT_TRUE(ReadPictureHeader(bmp, format, problem)) << problem;
        format.invert = invert;
        ASSERT_TRUE(ScanPicture(console, bmp, format, problem)) << problem;
        InitGraphWithoutWindow(surface, format.trackWidth, format.height);
        std::int32_t width = 0;
        std::int32_t height = 0;
        LoadPicture(surface, console, bmp, format, width, height);
        ASSERT_EQ(width, TrackWidthOf(picture.width));
        Picture reloaded = ClearPicture(width, height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                reloaded.marked[static_cast<std::size_t>(y) * width + x] =
                    GetPixel(surface, x, y) == MarkColour;
            }
        }
        input.picture = reloaded;
        input.name = "again";
        MakeTrackFile(input);
        const Bytes second = ReadFileBytes("again.89s");
        // The whole track, the fourth segment's line drawn once more over
        // the one the picture holds.
        TrackInput widened = input;
        widened.picture = WidenedToWholeBytes(picture);
        EXPECT_TRUE(SameBytes(second, ConvertedTrackFile(widened)))
            << picture.width << " x " << picture.height;
        if (picture.width % 8 == 0) {
            const std::size_t r = ExpectedRunStream(picture).size();
            EXPECT_TRUE(SameBytes(Slice(second, 146, r + 1), Slice(first, 146, r + 1)));
        }
    }
    EXPECT_EQ(inverted, 2);
}

// The columns that widen a picture read at a width that is no multiple of 8
// are marked when it is converted, and join the runs that reach a row's end:
// where they make a run, or the stream, more than a track holds, no BMP is
// written and the line says why. The first cases are what the inspect fuzz
// target found; the last ones convert.
TEST_F(InspectProgram, ABmpThatWouldNotConvertBackIsRefusedWithTheReason) {
    const struct {
        const char* what;
        Picture picture;
        int status;
        const char* says;
    } cases[] = {
        // 13 x 5041 marked: a run of 65533 as read, of 80656 widened to 16.
        {"one colour, widened", WithBoxes(ClearPicture(13, 5041), {{0, 0, 13, 5041}}), 1,
         "read 13 pixels wide, it is widened to 16 with marked columns when it is converted, and "
         "then it has a run of 80656 marked pixels in a row from (0, 0), and a track file holds "
         "runs of at most 65535 pixels"},
        // Marked rows broken by a clear pixel every 5000 rows: 44999 as read, 79999 widened.
        {"rows joined across their ends",
         WithBoxes(ClearPicture(9, 8000), {{0, 0, 4, 1},
                                           {5, 0, 4, 5000},
                                           {0, 1, 9, 4999},
                                           {0, 5000, 4, 1},
                                           {5, 5000, 4, 3000},
                                           {0, 5001, 9, 2999}}),
         1, "then it has a run of 79999 marked pixels in a row from (5, 0)"},
        // Clear rows, a marked pixel every 7000 rows: a few runs as read, and
        // two more for every widened row.
        {"a stream too large once widened",
         WithBoxes(ClearPicture(9, 32767), {{0, 0, 1, 1},
                                            {0, 7000, 1, 1},
                                            {0, 14000, 1, 1},
                                            {0, 21000, 1, 1},
                                            {0, 28000, 1, 1},
                                            {0, 32766, 1, 1}}),
         1,
         "then it takes at least 65349 bytes as a run-length stream, and a track file holds at "
         "most 65348"},
        {"a width of whole bytes", WithBoxes(ClearPicture(16, 4000), {{0, 0, 16, 4000}}), 0,
         "wrote \"out.bmp\""},
        {"widened, runs that stay short",
         WithBoxes(ClearPicture(13, 400), {{0, 0, 13, 1}, {0, 399, 1, 1}}), 0, "wrote \"out.bmp\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackInput input = OvalInput();
        input.picture = c.picture;
        input.segments = {};
        input.start = {};
        WriteFileBytes("wide.89s", TrackFileOf(input));
        std::remove("out.bmp");
        const ProgramRun run =
            RunInspect("--width " + std::to_string(c.picture.width) + " --bmp out.bmp wide.89s");
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(access("out.bmp", F_OK) == 0, c.status == 0);
        if (c.status != 0) {
            EXPECT_NE(run.out.find("vt_inspect: no BMP written: the picture would not convert "
                                   "back to a track: "),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST_F(InspectProgram, ATrackOfASizeVtConvRefusesGetsNoBmp) {
    // Too low; and too wide to be widened to whole bytes within 32767.
    const std::int32_t sizes[][2] = {{13, 6}, {32761, 8}};
    for (const auto& [width, height] : sizes) {
        TrackInput input = OvalInput();
        // Every other row marked, the bottom one among them: no run is too long.
        input.picture = WithBoxes(
            ClearPicture(width, height),
            {{0, 1, width, 1}, {0, 3, width, 1}, {0, 5, width, 1}, {0, height - 1, width, 1}});
        WriteFileBytes("refused.89s", TrackFileOf(input));
        const ProgramRun run =
            RunInspect("--width " + std::to_string(width) + " --bmp out.bmp refused.89s");
        EXPECT_EQ(run.status, 1) << width;
        EXPECT_NE(run.out.find("8 to 32760 pixels wide and 8 to 32767 high"), std::string::npos)
            << run.out;
        EXPECT_NE(access("out.bmp", F_OK), 0) << width;
    }
}

TEST_F(InspectProgram, AFailedPictureWriteLeavesAnExistingFileAlone) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    WriteFileBytes("keep.png", {'o', 'l', 'd'});
    // A damaged stream gives no picture; the old file stays as it was.
    Bytes damaged = TrackFileOf(OvalInput());
    damaged[146] -= 1;
    WriteFileBytes("bad.89s", damaged);
    const ProgramRun run = RunInspect("--png keep.png bad.89s");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFileBytes("keep.png"), (Bytes{'o', 'l', 'd'}));
}

// A picture replaces an old file as a track does: one that may not be
// written is refused in vt_build's words (root included: no write permission
// bit at all), and one that is replaced keeps its permissions.
TEST_F(InspectProgram, ReplacesAPictureAsATrackIsReplaced) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    for (const char* option : {"--png", "--bmp"}) {
        SCOPED_TRACE(option);
        WriteFileBytes("locked", {'o', 'l', 'd'});
        ASSERT_EQ(chmod("locked", 0444), 0);
        const ProgramRun refused = RunInspect(std::string(option) + " locked oval.89s");
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find(std::string("vt_inspect: no ") +
                                   (option[2] == 'p' ? "PNG" : "BMP") +
                                   " written: cannot create \"locked\": Permission denied\n"),
                  std::string::npos)
            << refused.out;
        EXPECT_EQ(ReadFileBytes("locked"), (Bytes{'o', 'l', 'd'}));
        ASSERT_EQ(chmod("locked", 0644), 0);

        WriteFileBytes("shared", {'o', 'l', 'd'});
        ASSERT_EQ(chmod("shared", 0604), 0);
        const ProgramRun replaced = RunInspect(std::string(option) + " shared oval.89s");
        EXPECT_EQ(replaced.status, 0) << replaced.out;
        struct stat info {};
        ASSERT_EQ(stat("shared", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        EXPECT_NE(ReadFileBytes("shared"), (Bytes{'o', 'l', 'd'}));
    }
    const std::vector<std::string> listed = ListDirectory(".");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"locked", "oval.89s", "shared"}))
        << "nothing temporary left";
}

// A track through a pipe is read whole, whether it is there at once or its
// writer comes later; what gives more than any track could hold is refused
// without being read to its end.
TEST_F(InspectProgram, ReadsATrackThroughAPipe) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    const std::string inspect = VT_INSPECT_PATH;
    const struct {
        std::string command;
        int status;
        const char* says;
    } cases[] = {
        {"cat oval.89s | " + inspect + " /dev/stdin", 0, "all 26 checks hold"},
        {inspect + " /dev/stdin < oval.89s", 0, "all 26 checks hold"},
        // The writer comes after the program has opened the pipe; it gives up
        // on a program that never opened it.
        {"mkfifo later; (sleep 0.3; timeout 10 sh -c 'cat oval.89s > later') & " + inspect +
             " later",
         0, "all 26 checks hold"},
        {"true | " + inspect + " /dev/stdin", 1, "\"/dev/stdin\" is empty, not a track file"},
        {"head -c 2000000 /dev/zero | " + inspect + " /dev/stdin", 1,
         "\"/dev/stdin\" gives more than 1048576 bytes, far more than any track file"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunShell(c.command);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.command << "\n" << run.out;
    }
}

// What a path names, as stat sees it.
mode_t KindAt(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A picture is never written over something that is not a file: renaming onto
// it would put a file where a device or a pipe was.
TEST_F(InspectProgram, RefusesToReplaceWhatIsNotAFile) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "socket");
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Target {
        const char* name;
        mode_t kind;
        const char* says;
    };
    std::vector<Target> targets = {{"pipe", S_IFIFO, "it is a named pipe, not a file"},
                                   {"socket", S_IFSOCK, "it is a socket, not a file"}};
    // A device node of its own (the null device's numbers), as only root can make.
    if (geteuid() == 0 && mknod("device", S_IFCHR | 0666, makedev(1, 3)) == 0) {
        targets.push_back({"device", S_IFCHR, "it is a character device, not a file"});
    }
    for (const Target& target : targets) {
        for (const char* option : {"--png", "--bmp"}) {
            const ProgramRun run =
                RunInspect(std::string(option) + " " + target.name + " oval.89s");
            EXPECT_EQ(run.status, 1) << option << " " << target.name << "\n" << run.out;
            EXPECT_NE(
                run.out.find(std::string("cannot write \"") + target.name + "\": " + target.says),
                std::string::npos)
                << option << " " << target.name << "\n"
                << run.out;
            EXPECT_EQ(KindAt(target.name), target.kind) << option << " " << target.name;
        }
    }
    close(listening);
    // Nothing else was left beside them: no temporary picture.
    std::set<std::string> expected{"oval.89s"};
    for (const Target& target : targets) {
        expected.insert(target.name);
    }
    const std::vector<std::string> listed = ListDirectory(".");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

// "-" sends the picture to standard output, the very bytes the file would
// hold, and the report to standard error.
TEST_F(InspectProgram, DashWritesThePictureToStandardOutputAndTheReportToStandardError) {
    WriteFileBytes("oval.89s", TrackFileOf(OvalInput()));
    for (const char* option : {"--png", "--bmp"}) {
        const std::string file = std::string("file") + (option[2] == 'p' ? ".png" : ".bmp");
        ASSERT_EQ(RunInspect(std::string(option) + " " + file + " oval.89s").status, 0) << option;
        const ProgramRun run = RunShell("{ " + std::string(VT_INSPECT_PATH) + " " + option +
                                        " - oval.89s > out 2> report; }");
        EXPECT_EQ(run.status, 0) << option << "\n" << run.out;
        EXPECT_EQ(ReadFileBytes("out"), ReadFileBytes(file)) << option;
        const Bytes report = ReadFileBytes("report");
        const std::string text(report.begin(), report.end());
        EXPECT_NE(text.find("all 26 checks hold"), std::string::npos) << option << "\n" << text;
        EXPECT_NE(text.find("wrote standard output"), std::string::npos) << option << "\n" << text;
    }
    const ProgramRun both = RunInspect("--png - --bmp - oval.89s");
    EXPECT_EQ(both.status, 2) << both.out;
    EXPECT_NE(both.out.find("only one picture can go to standard output"), std::string::npos)
        << both.out;
}

// The peak memory and the processor time of a command, run without a shell of its own.
struct Measured {
    int status = -1;
    long peakKilobytes = 0;
    double cpuSeconds = 0;
};

Measured RunMeasured(const std::string& command) {
    Measured measured;
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKilobytes = usage.ru_maxrss;
    measured.cpuSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return measured;
}

// A small file may declare a huge picture: the pictures are made a row at a
// time, beside the decoded track (a byte a pixel), never whole in memory.
TEST_F(InspectProgram, MemoryIsTheDecodedTrackAndARowOrTwoWhateverThePictureSize) {
    constexpr std::int32_t kSide = 16384;
    TrackInput input = OvalInput();
    // Its bottom-left pixel marked, as a track made from a picture has it.
    input.picture = WithBoxes(AlternateRows(kSide, kSide), {{0, kSide - 1, 1, 1}});
    WriteFileBytes("large.89s", TrackFileOf(input));
    constexpr long kDecodedKilobytes = long{kSide} * kSide / 1024;
    constexpr long kAllowanceKilobytes = 96 * 1024; // the program, its libraries, the rows
    for (const char* option : {"--png", "--bmp"}) {
        const Measured run =
            RunMeasured(std::string(VT_INSPECT_PATH) + " " + option + " large.out large.89s");
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_LT(run.peakKilobytes, kDecodedKilobytes + kAllowanceKilobytes) << option;
    }
}

// Segments are kept to the part of them that shows before they are drawn: a
// segment across the whole 16-bit range costs no more than one across the picture.
TEST_F(InspectProgram, TimeFollowsThePixelsWrittenNotTheSegmentsLength) {
    TrackInput input = OvalInput();
    input.picture = ClearPicture(8, 8);
    input.segments = {Segment{-32768, -32768, 32767, 32767}, Segment{32767, -32768, -32768, 32767},
                      Segment{-32768, 3, 32767, 3}, Segment{3, 32767, 3, -32768}};
    WriteFileBytes("long.89s", TrackFileOf(input));
    const Measured run =
        RunMeasured(std::string(VT_INSPECT_PATH) + " --scale 64 --png long.png long.89s");
    // Such ends lie outside the picture, a failed check; the PNG is drawn all the same.
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.cpuSeconds, 1.0);
    // And what shows is drawn: the segments cross the picture.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPng("long.png", width, height, rgb));
    std::set<std::array<int, 3>> colours;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        colours.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
    }
    EXPECT_GE(colours.size(), 5u) << "the cleared colour and the four segments' colours";
}

TEST_F(InspectProgram, RefusesAScaleWhosePngWouldPassTheStatedLimit) {
    TrackInput input = OvalInput();
    input.picture = AlternateRows(4096, 4096);
    WriteFileBytes("large.89s", TrackFileOf(input));
    const ProgramRun run = RunInspect("--scale 5 --png large.png large.89s");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("at scale 5 would be 20480 x 20480 pixels, more than the 268435456 "
                           "(16384 x 16384) a PNG may have here"),
              std::string::npos)
        << run.out;
    EXPECT_NE(access("large.png", F_OK), 0);
}

} // namespace
