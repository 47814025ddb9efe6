// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build as a script runs it: without a terminal or a display, every field
// from an option or an earlier track. Its file-system faults are rows of the
// fault matrix; here are its options, the very bytes vt_conv writes, and the
// signals that end it while the track is being written.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The files every run of the option table finds ----

// track.bmp and changed.bmp are 64 x 48: positions run from 0 to 56 across
// and 0 to 40 down. wide.bmp is 96 x 64.
IndexPicture ChangedPicture() {
    // SmallPicture is also the drawing in track.bmp. The fill changes pixels from 20 to 31 across
    // and 14 to 17 down and leaves the size at 64 x 48, so old.89s lends its placement to
    // changed.bmp without the note on differing sizes.
    IndexPicture picture = SmallPicture();
    FillRect(picture, 20, 14, 12, 4, 9); // a new bit of track inside the ring
    return picture;
}

IndexPicture WidePicture() {
    // Index 2 is the ground and 9 the drawing. The next two fills leave a frame 4 pixels thick: 9
    // from 8 to 87 across and 8 to 47 down, then 2 again from 12 to 83 across and 12 to 43 down.
    IndexPicture picture = BlankPicture(96, 64, 2);
    FillRect(picture, 8, 8, 80, 40, 9);
    FillRect(picture, 12, 12, 72, 32, 2);
    // This strip, rows 56 to 63, holds the bottom-left pixel and so makes 9 the colour that the
    // track marks. At 96 x 64 positions reach 88 across and 56 down, which is why the segment of
    // far.89s ending at 80,50 fits here.
    FillRect(picture, 0, 56, 96, 8, 9);
    return picture;
}

// odd.bmp is 61 x 48: its track is widened to 64, where positions run from 0
// to 56 across as on track.bmp.
IndexPicture OddWidthPicture() {
    // No strip runs along the bottom, so the bottom-left pixel has the ground's index 2 and the
    // ground is what the track marks. 61 pixels need 8 bytes a row, 64 pixels, hence the 3 added
    // columns in the note that the rows for this picture expect.
    IndexPicture picture = BlankPicture(61, 48, 2);
    FillRect(picture, 4, 4, 53, 40, 9);
    FillRect(picture, 10, 10, 41, 28, 2);
    return picture;
}

// long.bmp is 1104 x 48: positions run to 1096 across, past where a track
// keeps a start (1023).
IndexPicture LongPicture() {
    // 1104 pixels are 138 whole bytes, so nothing is widened and no note is due. Positions reach
    // 1104 - 8 = 1096 across, which leaves starts from 1024 to 1096 that fit the picture but not
    // the track's 16 bits.
    IndexPicture picture = BlankPicture(1104, 48, 2);
    FillRect(picture, 4, 4, 1096, 40, 9);
    FillRect(picture, 10, 10, 1084, 28, 2);
    return picture;
}

// The placement given as options in most rows.
constexpr char kGivenSegments[] = "12,12,12,36/52,12,52,36/12,12,52,12/12,36,52,36";
// This text and kGivenSegments serve twice: as option values for the program and as input to
// LayoutOf for the expected track. They must therefore stay plain decimal numbers, since LayoutOf
// cannot read the "$" form that the program takes.
constexpr char kGivenStart[] = "30,20";

// old.89s: made from track.bmp by an earlier run.
constexpr char kOldSegments[] = "8,8,8,30/48,8,48,30/8,8,48,8/8,30,48,30";
// The old placement reaches 48 across and 30 down at most, so it lies inside track.bmp,
// changed.bmp and wide.bmp alike and can be taken over by a run on each of them.
constexpr char kOldStart[] = "20,14";
constexpr char kOldName[] = "old";
// The laps, the angle and the comment differ from what a run without options stores (1, 0 and an
// empty comment), so a field that --like failed to carry over would show in the bytes.
constexpr std::int16_t kOldLaps = 7;
constexpr std::int16_t kOldAngle = -45;
constexpr char kOldComment[] = "the track from before";

// far.89s: made from wide.bmp, with the second segment where track.bmp has no room.
constexpr char kFarSegments[] = "8,8,8,30/80,8,80,50/8,8,48,8/8,30,48,30";

// A track's fields, the old track's but for those an initializer names: of
// another track made from it, or of a row whose options give them anew.
struct OldFields {
    // A caller names just the fields that differ, as in OldTrack({.name = "-o"}), and the rest
    // stay those of old.89s. Named initializers must follow the order of declaration here, from
    // segments to comment.
    std::string segments = kOldSegments;
    std::string start = kOldStart;
    std::string name = kOldName;
    std::int16_t laps = kOldLaps;
    std::int16_t angle = kOldAngle;
    std::string comment = kOldComment;
};

// A high byte in a comment: the calculator's own characters lie above 127.
constexpr char kHighComment[] = "h\xE9 there";

// Turns the two option texts into the placement used for the expected track. It checks nothing: a
// text with too few numbers gives zeros for the rest, and a number beyond 16 bits is cut, so it
// suits just the texts of rows that succeed.
Layout LayoutOf(const std::string& segments, const std::string& start) {
    Layout layout;
    // The "/" joins the start to the last segment, so that one reader takes all the numbers in
    // turn. The given texts become "12,12,12,36/52,12,52,36/12,12,52,12/12,36,52,36/30,20":
    // sixteen numbers for the segments, then two for the start.
    std::istringstream numbers(segments + "/" + start);
    const auto next = [&numbers]() {
        int value = 0;
        numbers >> value;
        // Exactly one separator is skipped, whichever it is. After the last number there is
        // nothing to skip and the stream fails, which does no harm because nothing is read after
        // it.
        numbers.ignore(1); // the "," or "/" behind it
        return static_cast<std::int16_t>(value);
    };
    for (auto& segment : layout.segments) {
        for (Point& end : segment) {
            // Each call moves the stream on, so x and y are read in statements of their own. As
            // two arguments of one function call their order would be unspecified.
            end.x = next();
            end.y = next();
        }
    }
    layout.start.x = next();
    layout.start.y = next();
    return layout;
}

// Gives the file that a run must write for these fields. It is built by the expectation helpers
// and not by running a program, so it can be compared with the output of vt_build and vt_conv
// alike. The name and comment are given as the track stores them: "abcdefgh", for instance, where
// the option said "abcdefghij".
std::vector<std::uint8_t> TrackBytes(const IndexPicture& picture, const std::string& segments,
                                     const std::string& start, const std::string& name,
                                     std::int16_t laps, std::int16_t angle,
                                     const std::string& comment, bool inverted = false) {
    Answers answers;
    answers.trackName = name;
    answers.laps = laps;
    answers.startAngle = angle;
    answers.comment = comment;
    // The inverted form has a function of its own because swapping the indices of a widened
    // picture would also swap the added columns, and those stay marked. Callers therefore hand it
    // the picture at its own width.
    return inverted ? ExpectedInvertedTrackFile(picture, LayoutOf(segments, start), answers)
                    : ExpectedTrackFile(picture, LayoutOf(segments, start), answers);
}

// old.89s, or another track made from it.
std::vector<std::uint8_t> OldTrack(const OldFields& fields = {},
                                   const IndexPicture& picture = SmallPicture()) {
    // Without arguments this is old.89s itself. The picture can be replaced as well, as for
    // far.89s, whose second segment needs the wider one.
    return TrackBytes(picture, fields.segments, fields.start, fields.name, fields.laps,
                      fields.angle, fields.comment);
}

// The key is the path below the run's directory, and the same map serves to write the files and to
// look up the picture behind an expected track. A row that names a picture not listed here makes
// at() throw.
const std::map<std::string, IndexPicture>& Pictures() {
    static const std::map<std::string, IndexPicture> pictures = {
        {"track.bmp", SmallPicture()}, {"changed.bmp", ChangedPicture()},
        {"wide.bmp", WidePicture()},   {"sub/longpicturename.bmp", SmallPicture()},
        {"-dash.bmp", SmallPicture()}, {"odd.bmp", OddWidthPicture()},
        {"long.bmp", LongPicture()},
    };
    return pictures;
}

// Lays out the same files for each row, so that a row can name any of them and the test can demand
// that the others stay as they were. The function returns nothing because the ASSERT macros leave
// it with a plain return; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void WriteTableFiles(const RunState& run) {
    // The folder must exist before the loop below, which writes "sub/longpicturename.bmp" into it.
    fs::create_directories(PathOf(run, "sub"));
    for (const auto& [name, picture] : Pictures()) {
        // A fatal failure inside WritePicture returns from that function alone. The wrapper ends
        // this one too, so no row runs with a picture missing.
        ASSERT_NO_FATAL_FAILURE(WritePicture(run, name, picture));
    }
    const std::vector<std::uint8_t> old = OldTrack();
    ASSERT_TRUE(WriteBytes(PathOf(run, "old.89s"), old));
    std::vector<std::uint8_t> damaged = old;
    // 'X' is 0x58, the first byte after "found" in the message that the row LikeTrackDamaged
    // expects; the other seven bytes of the signature stay right.
    damaged[0] = 'X'; // the signature, the first thing checked
    ASSERT_TRUE(WriteBytes(PathOf(run, "damaged.89s"), damaged));
    std::vector<std::uint8_t> control = old;
    // The name starts at byte 64, so "old" becomes "o", 0x01, "d". The signature and the checksum
    // still hold, which leaves the check of the name as the one to refuse this track, at character
    // 2.
    control[65] = 0x01; // the name's second character, outside the checksum
    ASSERT_TRUE(WriteBytes(PathOf(run, "control.89s"), control));
    // Names that would be paths, and a comment that would act on the terminal.
    const std::pair<const char*, std::vector<std::uint8_t>> texts[] = {
        {"parent.89s", OldTrack({.name = "../evil"})},
        {"rooted.89s", OldTrack({.name = "/root/x"})},
        {"dots.89s", OldTrack({.name = ".."})},
        // Names a command line would take for options.
        {"option.89s", OldTrack({.name = "-o"})},
        {"blank.89s", OldTrack({.name = " -rf "})},
        {"escape.89s", OldTrack({.comment = "a\x1B[2J"})},
    };
    // These tracks are built with their odd texts in place and not patched afterwards, so that
    // each is sound in all but the text that its row is about.
    for (const auto& [name, bytes] : texts) {
        ASSERT_TRUE(WriteBytes(PathOf(run, name), bytes));
    }
    // The placement is valid for wide.bmp, where positions reach 88 across, but its second segment
    // starts at 80, past the 56 that track.bmp allows. One row is refused for that, and another
    // gives --segments anew and succeeds.
    ASSERT_TRUE(WriteBytes(PathOf(run, "far.89s"),
                           OldTrack({.segments = kFarSegments, .name = "far"}, WidePicture())));
}

// ---- Running it ----

Child RunBuilder(const RunState& run, const std::vector<std::string>& args) {
    // Runs vt_build in the run's directory and waits for its end, so that the caller finds the
    // exit status and both outputs complete in the child it gets back.
    Launch launch = LaunchWith(run, args, false);
    // LaunchWith leaves vt_conv as the program, as the tests of vt_conv below rely on. Without
    // this line the options would go to the wrong one.
    launch.program = BuilderPath();
    Child child = StartWithoutTerminal(launch);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a timeout the failure is recorded and the caller goes on with the child as it
    // is.
    EXPECT_TRUE(WaitForExit(child));
    return child;
}

// Every file below the directory, as it is.
std::map<std::string, FileSnapshot> SnapshotTree(const std::string& dir) {
    // The keys are paths relative to the directory, the same form as the names in the rows, so
    // that an output can be struck from the map by its name.
    std::map<std::string, FileSnapshot> files;
    for (const std::string& name : TreeEntries(dir)) {
        // Folders are left out, since a snapshot is of a file's contents. For this reason the test
        // adds "sub" by hand when it compares the listing of the tree.
        if (fs::is_regular_file(dir + "/" + name)) {
            files[name] = TakeSnapshot(dir + "/" + name);
        }
    }
    return files;
}

// ---- The option table ----

struct BuildRow {
    // One command line and everything it must bring about. The rows name their fields, and C++
    // wants them in the order declared here, so a new field's place decides where it may stand in
    // a row.
    std::string description{};
    std::vector<std::string> args{};
    int status = kStatusDone;
    // For a run that succeeds without --quiet the test appends the "wrote" line itself. Such a row
    // lists just the notes expected before that line, and is empty when there are none.
    std::string err{};      // all of standard error (on success, the lines before "wrote")
    std::string outStart{}; // what standard output begins with; nothing is written there else
    // What a run that succeeds writes: the file, and what the track is made of.
    std::string output{};
    // From here down the fields describe the expected track, not the command. They are looked at
    // when output is set; a row that expects a refusal leaves output empty, and these defaults
    // then mean nothing.
    std::string picture = "track.bmp";
    std::string segments = kGivenSegments;
    std::string start = kGivenStart;
    std::string name{};
    // 1 lap and angle 0 are what the program stores when neither an option nor a --like track
    // gives them, so a row without those options need not name them.
    std::int16_t laps = 1;
    std::int16_t angle = 0;
    std::string comment{};
    bool inverted = false; // made with its two colours swapped
};

// GoogleTest finds this function by the type of its argument and uses it wherever it prints a
// parameter, so that a failure shows the row's description instead of a dump of its bytes.
void PrintTo(const BuildRow& row, std::ostream* out) {
    *out << row.description;
}

// The track a row makes that takes the old track's fields over with --like,
// but those its options give anew.
BuildRow LikeOld(BuildRow row, const OldFields& fields = {}) {
    // All six fields are overwritten, whatever the row itself said. An expected value that differs
    // from the old track must therefore come in the second argument: {.name = "other", .laps = 2}
    // keeps the old segments, start, angle and comment. The command, status, messages, output,
    // picture and inversion of the row are left as given.
    row.segments = fields.segments;
    row.start = fields.start;
    row.name = fields.name;
    row.laps = fields.laps;
    row.angle = fields.angle;
    row.comment = fields.comment;
    return row;
}

const std::string kSeeHelp = " (see vt_build --help)\n";

// Rows join this text to the fault found and to the option that mends it, "; give -o or --name".
// The same wording is expected in tests/conversion/track_text_test.cpp, so a change to the message
// has to be made in both places.
const std::string kNameIsNoPath =
    "a name taken from a track is a file's name alone, without a folder, that a command line "
    "takes as a name: no \"/\", \"\\\", \":\" or blank, not \".\" or \"..\", and no \"-\" first";

// The form of a complaint about the command line, which ends by pointing to --help. Complaints
// about a file that cannot be used have no such ending, so their rows spell the line out in full.
std::string Refused(const std::string& problem) {
    return "vt_build: " + problem + kSeeHelp;
}

// The file name and the size are fixed, so this serves just the rows that run on track.bmp; a row
// on odd.bmp writes out its own text. The limits are the size less 8: 64 - 8 = 56 and 48 - 8 = 40.
std::string Outside(const std::string& position, const std::string& where) {
    return position + " (" + where +
           ") lies outside \"track.bmp\" (64 x 48 pixels), whose "
           "positions run from 0 to 56 across and 0 to 40 down";
}

// A row that must succeed sets output and describes the track in it, and a row that must be
// refused sets status and err. Each refused row keeps the rest of its command valid, so that the
// fault it names is the one reported.
std::vector<BuildRow> BuildRows() {
    // A placement is required when no --like track gives one. Rows about something else add this
    // one, so that a missing placement does not hide the fault or the field they are about.
    const std::string given[] = {"--segments", kGivenSegments, "--start", kGivenStart};
    const auto with = [&given](std::vector<std::string> args) {
        // The options go in behind the first word, so the list must not be empty; the row
        // NoArguments passes its empty list directly. For {"--quiet", "--", "-dash.bmp"} they land
        // before the "--", where they are still read as options.
        args.insert(args.begin() + 1, std::begin(given), std::end(given));
        return args;
    };
    // Values behind the rows: $10 is hexadecimal for 16; +40000 is kept in 16 bits as 40000 -
    // 65536 = -25536; -$5A is -90; "longpicturename" is cut to its first 8 characters, "longpict".
    // A start of 1023 is stored as 1023 * 64 = 65472, which 16 bits hold, while 1024 * 64 = 65536
    // would come back as 0.
    std::vector<BuildRow> rows = {
        // Fields from options, and their defaults.
        {.description = "DefaultsWithoutLike",
         .args = with({"track.bmp"}),
         .output = "track.89s",
         .name = "track"},
        {.description = "EveryFieldGiven",
         .args = with({"track.bmp", "--name", "abcdefghij", "--laps", "$10", "--angle", "-90",
                       "--comment", kHighComment, "-o", "out.89s"}),
         .output = "out.89s",
         .name = "abcdefgh",
         .laps = 16,
         .angle = -90,
         .comment = kHighComment},
        {.description = "ValuesAfterEquals",
         .args = {"track.bmp", std::string("--segments=") + kGivenSegments,
                  std::string("--start=") + kGivenStart, "--name=eq", "--laps=+40000",
                  "--angle=-$5A"},
         .output = "eq.89s",
         .name = "eq",
         .laps = -25536,
         .angle = -90},
        {.description = "PositionsAtTheirLimits",
         .args = {"track.bmp", "--segments", "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40", "--start",
                  "56,40"},
         .output = "track.89s",
         .segments = "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40",
         .start = "56,40",
         .name = "track"},
        {.description = "OddWidthPlacedOnTheWidenedTrack",
         .args = {"odd.bmp", "--segments", "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40", "--start",
                  "56,40"},
         .err = "vt_build: note: \"odd.bmp\" is 61 pixels wide; the calculator keeps whole bytes "
                "per row, so the track is 64 wide, with 3 columns of the outside colour added on "
                "the right\n",
         .output = "odd.89s",
         .picture = "odd.bmp",
         .segments = "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40",
         .start = "56,40",
         .name = "odd"},
        {.description = "LongestComment",
         .args = with({"track.bmp", "--comment", std::string(126, 'c')}),
         .output = "track.89s",
         .name = "track",
         .comment = std::string(126, 'c')},
        {.description = "NameFromAPictureInAFolder",
         .args = with({"sub/longpicturename.bmp"}),
         .output = "longpict.89s",
         .name = "longpict"},
        {.description = "PictureAfterDoubleDash",
         .args = with({"--quiet", "--", "-dash.bmp"}),
         .output = "-dash.89s",
         .picture = "-dash.bmp",
         .name = "-dash"},
        {.description = "Quiet",
         .args = with({"track.bmp", "--quiet"}),
         .output = "track.89s",
         .name = "track"},
        // The two colours swapped: the bottom-left pixel's colour cleared, the columns
        // that widen a picture marked as ever.
        {.description = "Inverted",
         .args = with({"track.bmp", "--invert"}),
         .output = "track.89s",
         .name = "track",
         .inverted = true},
        {.description = "InvertedOddWidthKeepsTheWidenedColumnsMarked",
         .args = {"odd.bmp", "--segments", "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40", "--start",
                  "56,40", "--invert"},
         .err = "vt_build: note: \"odd.bmp\" is 61 pixels wide; the calculator keeps whole bytes "
                "per row, so the track is 64 wide, with 3 columns of the outside colour added on "
                "the right\n",
         .output = "odd.89s",
         .picture = "odd.bmp",
         .segments = "0,0,56,40/56,0,0,40/0,40,56,0/56,40,56,40",
         .start = "56,40",
         .name = "odd",
         .inverted = true},
        LikeOld({.description = "InvertedRemakeOfAnEarlierTrack",
                 .args = {"changed.bmp", "--invert", "--like", "old.89s", "-o", "inverted.89s"},
                 .output = "inverted.89s",
                 .picture = "changed.bmp",
                 .inverted = true}),
        {.description = "InvertTwice",
         .args = with({"track.bmp", "--invert", "--invert"}),
         .status = 64,
         .err = Refused("--invert is given twice")},
        {.description = "InvertWithAValue",
         .args = with({"track.bmp", "--invert=yes"}),
         .status = 64,
         .err = Refused("--invert takes no value")},
        {.description = "Help", .args = {"--help"}, .outStart = "usage: vt_build PICTURE"},
        {.description = "Version", .args = {"track.bmp", "--version"}, .outStart = "vt_build 1."},
        // Remaking a track from an earlier one.
        LikeOld({.description = "RemakeAfterTheDrawingChanged",
                 .args = {"changed.bmp", "--like", "old.89s"},
                 .output = "old.89s",
                 .picture = "changed.bmp"}),
        LikeOld({.description = "RemakeInPlaceWithOutput",
                 .args = {"changed.bmp", "--like", "old.89s", "-o", "old.89s"},
                 .output = "old.89s",
                 .picture = "changed.bmp"}),
        LikeOld({.description = "RemakeElsewhere",
                 .args = {"changed.bmp", "-o", "new.89s", "--like", "old.89s"},
                 .output = "new.89s",
                 .picture = "changed.bmp"}),
        LikeOld({.description = "AnswersOverrideTheLikeTrack",
                 .args = {"track.bmp", "--like", "old.89s", "--name", "other", "--laps", "2",
                          "--angle", "180", "--comment", ""},
                 .output = "other.89s"},
                {.name = "other", .laps = 2, .angle = 180, .comment = ""}),
        LikeOld({.description = "PlacementOverridesTheLikeTrack",
                 .args = with({"track.bmp", "--like", "old.89s", "-o", "placed.89s"}),
                 .output = "placed.89s"},
                {.segments = kGivenSegments, .start = kGivenStart}),
        LikeOld({.description = "ALargerPictureKeepsThePlacement",
                 .args = {"wide.bmp", "--like", "old.89s", "-o", "wide.89s"},
                 .err = "vt_build: note: \"wide.bmp\" is 96 x 64 pixels and \"old.89s\" was made "
                        "for 64 x 48: its positions still fit the picture and are kept\n",
                 .output = "wide.89s",
                 .picture = "wide.bmp"}),
        LikeOld({.description = "ASmallerPictureWithTheMisfitOverridden",
                 .args = {"track.bmp", "--segments", kGivenSegments, "--like", "far.89s"},
                 .err = "vt_build: note: \"track.bmp\" is 64 x 48 pixels and \"far.89s\" was made "
                        "for 96 x 64: its positions still fit the picture and are kept\n",
                 .output = "far.89s"},
                {.segments = kGivenSegments, .name = "far"}),
        // The command line itself.
        {.description = "NoArguments",
         .args = {},
         .status = 64,
         .err = Refused("no picture given")},
        {.description = "UnknownOption",
         .args = with({"track.bmp", "--frobnicate"}),
         .status = 64,
         .err = Refused("unknown option --frobnicate")},
        {.description = "ValueToAFlag",
         .args = with({"track.bmp", "--quiet=yes"}),
         .status = 64,
         .err = Refused("--quiet takes no value")},
        {.description = "ValueMissing",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start"},
         .status = 64,
         .err = Refused("--start needs a value")},
        {.description = "ThresholdNotAPercent",
         .args = with({"track.bmp", "--threshold=half"}),
         .status = 64,
         .err = Refused("--threshold: \"half\" is not a percent: give a whole number from 0 to "
                        "100, as --threshold=50")},
        {.description = "ThresholdAboveAHundred",
         .args = with({"track.bmp", "--threshold=101"}),
         .status = 64,
         .err = Refused("--threshold: \"101\" is not a percent: give a whole number from 0 to "
                        "100, as --threshold=50")},
        {.description = "ThresholdEmpty",
         .args = with({"track.bmp", "--threshold="}),
         .status = 64,
         .err = Refused("--threshold: \"\" is not a percent: give a whole number from 0 to 100, "
                        "as --threshold=50")},
        {.description = "ThresholdNegative",
         .args = with({"track.bmp", "--threshold=-5"}),
         .status = 64,
         .err = Refused("--threshold: \"-5\" is not a percent: give a whole number from 0 to "
                        "100, as --threshold=50")},
        // Its value comes only after "=": a separate word is another picture.
        {.description = "ThresholdValueAsAWord",
         .args = with({"track.bmp", "--threshold", "40"}),
         .status = 64,
         .err = Refused("give one picture, not \"track.bmp\" and \"40\"")},
        {.description = "ThresholdTwice",
         .args = with({"track.bmp", "--threshold", "--threshold=40"}),
         .status = 64,
         .err = Refused("--threshold is given twice")},
        {.description = "OptionTwice",
         .args = with({"track.bmp", "--laps", "1", "--laps", "2"}),
         .status = 64,
         .err = Refused("--laps is given twice")},
        {.description = "TwoPictures",
         .args = with({"track.bmp", "changed.bmp"}),
         .status = 64,
         .err = Refused("give one picture, not \"track.bmp\" and \"changed.bmp\"")},
        {.description = "SegmentsMissing",
         .args = {"track.bmp", "--start", kGivenStart},
         .status = 64,
         .err = Refused("--segments is needed when no --like track gives them")},
        {.description = "StartMissing",
         .args = {"track.bmp", "--segments", kGivenSegments},
         .status = 64,
         .err = Refused("--start is needed when no --like track gives it")},
        {.description = "EmptyNumber",
         .args = with({"track.bmp", "--laps="}),
         .status = 64,
         .err = Refused("--laps needs a value")},
        {.description = "EmptyOutput",
         .args = with({"track.bmp", "-o", ""}),
         .status = 64,
         .err = Refused("-o needs a file name")},
        {.description = "OutputOverThePicture",
         .args = with({"track.bmp", "-o", "./track.bmp"}),
         .status = 64,
         .err = Refused("the track would be written over the picture \"track.bmp\" itself: give "
                        "another -o or --name")},
        // Positions.
        {.description = "ThreeSegments",
         .args = {"track.bmp", "--segments", "1,1,1,1/1,1,1,1/1,1,1,1", "--start", kGivenStart},
         .status = 64,
         .err = Refused("--segments 1,1,1,1/1,1,1,1/1,1,1,1: give four segments X1,Y1,X2,Y2 "
                        "apart by \"/\"")},
        {.description = "ASegmentOfThreeNumbers",
         .args = {"track.bmp", "--segments", "1,1,1,1/1,1,1/1,1,1,1/1,1,1,1", "--start",
                  kGivenStart},
         .status = 64,
         .err = Refused("--segments 1,1,1,1/1,1,1/1,1,1,1/1,1,1,1: give four segments X1,Y1,X2,Y2 "
                        "apart by \"/\"")},
        {.description = "ACoordinateNotANumber",
         .args = {"track.bmp", "--segments", "1,1,1,1/1,1,1,1/1,1,1,1/1,1,1,x", "--start",
                  kGivenStart},
         .status = 64,
         .err = Refused("--segments 1,1,1,1/1,1,1,1/1,1,1,1/1,1,1,x: \"x\" is not a whole number "
                        "such as 3, -90 or $5A")},
        {.description = "StartOfOneNumber",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "5"},
         .status = 64,
         .err = Refused("--start 5: give the start as X,Y")},
        {.description = "PastTheRightEdge",
         .args = {"track.bmp", "--segments", "1,1,1,1/1,1,1,1/1,1,57,1/1,1,1,1", "--start",
                  kGivenStart},
         .status = 64,
         .err = Refused("--segments 1,1,1,1/1,1,1,1/1,1,57,1/1,1,1,1: " +
                        Outside("the second end of segment 3", "57, 1"))},
        {.description = "PastTheBottomEdge",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "30,41"},
         .status = 64,
         .err = Refused("--start 30,41: " + Outside("the start position", "30, 41"))},
        {.description = "LeftOfThePicture",
         .args = {"track.bmp", "--segments", "-1,1,1,1/1,1,1,1/1,1,1,1/1,1,1,1", "--start",
                  kGivenStart},
         .status = 64,
         .err = Refused("--segments -1,1,1,1/1,1,1,1/1,1,1,1/1,1,1,1: " +
                        Outside("the first end of segment 1", "-1, 1"))},
        // A position is checked whole, before the track keeps its 16 bits: none wraps into
        // the picture.
        {.description = "StartOneWrapAcross",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "65536,0"},
         .status = 64,
         .err = Refused("--start 65536,0: " + Outside("the start position", "65536, 0"))},
        {.description = "StartOneWrapBelowZero",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "-65536,0"},
         .status = 64,
         .err = Refused("--start -65536,0: " + Outside("the start position", "-65536, 0"))},
        {.description = "StartWrappedInHexadecimal",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "-65506,$10014"},
         .status = 64,
         .err =
             Refused("--start -65506,$10014: " + Outside("the start position", "-65506, 65556"))},
        {.description = "StartAtThe32BitLimits",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "-2147483648,$FFFFFFFF"},
         .status = 64,
         .err = Refused("--start -2147483648,$FFFFFFFF: " +
                        Outside("the start position", "-2147483648, 4294967295"))},
        {.description = "SegmentEndOneWrapAcross",
         .args = {"track.bmp", "--segments", "12,12,12,36/52,12,52,36/12,12,65588,12/12,36,52,36",
                  "--start", kGivenStart},
         .status = 64,
         .err = Refused("--segments 12,12,12,36/52,12,52,36/12,12,65588,12/12,36,52,36: " +
                        Outside("the second end of segment 3", "65588, 12"))},
        // The track keeps the start times 64 in 16 bits: from 1024 on it would be stored
        // as another place, so it is refused; segments are kept unscaled.
        {.description = "StartAcrossPastWhatATrackHolds",
         .args = {"long.bmp", "--segments", kGivenSegments, "--start", "1024,20"},
         .status = 64,
         .err = Refused("--start 1024,20: the start (1024, 20) is beyond what a track holds: it "
                        "keeps the start in 1/64 pixels in 16 bits, so x and y run from 0 to "
                        "1023")},
        {.description = "StartFarPastWhatATrackHolds",
         .args = {"long.bmp", "--segments", kGivenSegments, "--start", "1096,40"},
         .status = 64,
         .err = Refused("--start 1096,40: the start (1096, 40) is beyond what a track holds: it "
                        "keeps the start in 1/64 pixels in 16 bits, so x and y run from 0 to "
                        "1023")},
        {.description = "StartAtTheLimitOfATrack",
         .args = {"long.bmp", "--segments", kGivenSegments, "--start", "1023,20"},
         .output = "long.89s",
         .picture = "long.bmp",
         .start = "1023,20",
         .name = "long"},
        {.description = "StartAt1016KeptExactly",
         .args = {"long.bmp", "--segments", kGivenSegments, "--start", "1016,40"},
         .output = "long.89s",
         .picture = "long.bmp",
         .start = "1016,40",
         .name = "long"},
        {.description = "SegmentsPastWhereAStartIsKept",
         .args = {"long.bmp", "--segments",
                  "1096,0,1096,40/1024,8,1090,8/0,0,1096,40/1024,40,1096,0", "--start",
                  kGivenStart},
         .output = "long.89s",
         .picture = "long.bmp",
         .segments = "1096,0,1096,40/1024,8,1090,8/0,0,1096,40/1024,40,1096,0",
         .name = "long"},
        // Every byte of an option and its value is escaped in the line.
        {.description = "UnknownOptionWithAnEscape",
         .args = with({"track.bmp", "--bogus\x1B[2J"}),
         .status = 64,
         .err = Refused("unknown option --bogus\\x1B[2J")},
        {.description = "UnknownOptionWithAValueAndALineBreak",
         .args = with({"track.bmp", "--bo\ngus=x"}),
         .status = 64,
         .err = Refused("unknown option --bo\\x0Agus")},
        {.description = "NameWithALineBreakAndAnEscape",
         .args = with({"track.bmp", "--name", "a\nb\x1B[31m"}),
         .status = 64,
         .err = Refused("--name a\\x0Ab\\x1B[31m: the name holds the control character 0x0A at "
                        "character 2: names and comments take the characters of codes 32 to "
                        "255, 127 excepted")},
        {.description = "LapsWithATitleSequence",
         .args = with({"track.bmp", "--laps", "1\x1B]0;pwned\a"}),
         .status = 64,
         .err = Refused("--laps 1\\x1B]0;pwned\\x07: \"1\\x1B]0;pwned\\x07\" is not a whole number "
                        "such as 3, -90 or $5A")},
        // The character refused is shown escaped too: a C1 control (CSI), in the Latin-1 of
        // the runs' locale.
        {.description = "CommentWithAControlSequenceIntroducer",
         .args = with({"track.bmp", "--comment", "x\x9By"}),
         .status = 64,
         .err = Refused("--comment x\\x9By: the comment holds \"\\u009B\" (U+009B) at character 2, "
                        "which the calculator's character set does not have: names and comments "
                        "take the calculator's own characters")},
        {.description = "StartWithAnEscape",
         .args = {"track.bmp", "--segments", kGivenSegments, "--start", "1,\x1B[2J"},
         .status = 64,
         .err = Refused("--start 1,\\x1B[2J: \"\\x1B[2J\" is not a whole number such as 3, -90 or "
                        "$5A")},
        // Names and comments take what the questions take.
        {.description = "ControlCharacterInTheName",
         .args = with({"track.bmp", "--name", "a\tb"}),
         .status = 64,
         .err = Refused("--name a\\x09b: the name holds the control character 0x09 at character 2: "
                        "names and comments take the characters of codes 32 to 255, 127 "
                        "excepted")},
        {.description = "DeleteInTheComment",
         .args = with({"track.bmp", "--comment", "ab\x7F"}),
         .status = 64,
         .err = Refused("--comment ab\\x7F: the comment holds the control character 0x7F at "
                        "character 3: names and comments take the characters of codes 32 to "
                        "255, 127 excepted")},
        {.description = "CommentTooLong",
         .args = with({"track.bmp", "--comment", std::string(127, 'c')}),
         .status = 64,
         .err = Refused("--comment " + std::string(127, 'c') +
                        ": the comment is 127 characters long, and a track's comment holds at "
                        "most 126")},
        // Files that cannot be used.
        {.description = "PictureMissing",
         .args = with({"gone.bmp"}),
         .status = kStatusFileNotFound,
         .err = "vt_build: cannot open \"gone.bmp\": No such file or directory\n"},
        {.description = "PictureNeitherBmpNorPng",
         .args = {"old.89s", "--like", "old.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"old.89s\" is neither a BMP nor a PNG picture (it begins with neither "
                "\"BM\" nor the PNG signature): save the drawing as a PNG or a BMP\n"},
        {.description = "LikeTrackMissing",
         .args = {"track.bmp", "--like", "gone.89s"},
         .status = kStatusFileNotFound,
         .err = "vt_build: cannot open \"gone.89s\": No such file or directory\n"},
        {.description = "LikeTrackDamaged",
         .args = {"track.bmp", "--like", "damaged.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"damaged.89s\" is not a sound track: at offset 0, signature: expected "
                "2A 2A 54 49 39 32 2A 2A, found 58 2A 54 49 39 32 2A 2A (vt_inspect lists every "
                "check); give every field as an option instead\n"},
        // A picture widened to whole bytes is named by its own size and the widened one.
        {.description = "PastTheRightEdgeOfAWidenedPicture",
         .args = {"odd.bmp", "--segments", kGivenSegments, "--start", "57,20"},
         .status = 64,
         .err = Refused("--start 57,20: the start position (57, 20) lies outside \"odd.bmp\" (61 x "
                        "48 pixels, 64 x 48 widened to whole bytes), whose positions run from 0 "
                        "to 56 across and 0 to 40 down")},
        LikeOld({.description = "LikeTrackOfAnotherSizeOnAWidenedPicture",
                 .args = {"odd.bmp", "--segments", kGivenSegments, "--like", "far.89s", "-o",
                          "oddfar.89s"},
                 .err = "vt_build: note: \"odd.bmp\" is 61 x 48 pixels, 64 x 48 widened to whole "
                        "bytes, and \"far.89s\" was made for 96 x 64: its positions still fit the "
                        "picture and are kept\n"
                        "vt_build: note: \"odd.bmp\" is 61 pixels wide; the calculator keeps whole "
                        "bytes per row, so the track is 64 wide, with 3 columns of the outside "
                        "colour added on the right\n",
                 .output = "oddfar.89s",
                 .picture = "odd.bmp"},
                {.segments = kGivenSegments, .name = "far"}),
        // A text taken from the track is judged as vt_inspect judges it, and refused with the
        // option that gives it anew.
        {.description = "LikeTrackNameWithAControlCode",
         .args = {"track.bmp", "--like", "control.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"control.89s\": the name holds the control character 0x01 at "
                "character 2: names and comments take the characters of codes 32 to 255, 127 "
                "excepted; give --name\n"},
        {.description = "LikeTrackNameOfAParentFolder",
         .args = {"track.bmp", "--like", "parent.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"parent.89s\": the name \"../evil\" holds \"/\" at character 3: " +
                kNameIsNoPath + "; give -o or --name\n"},
        {.description = "LikeTrackNameFromTheRoot",
         .args = {"track.bmp", "--like", "rooted.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"rooted.89s\": the name \"/root/x\" holds \"/\" at character 1: " +
                kNameIsNoPath + "; give -o or --name\n"},
        // Under another file name the name is kept as it is.
        LikeOld({.description = "LikeTrackNameOfAFolderWithOutput",
                 .args = {"track.bmp", "--like", "rooted.89s", "-o", "out.89s"},
                 .output = "out.89s"},
                {.name = "/root/x"}),
        {.description = "LikeTrackNameOfTheParent",
         .args = {"track.bmp", "--like", "dots.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"dots.89s\": the name is \"..\": " + kNameIsNoPath +
                "; give -o or --name\n"},
        {.description = "LikeTrackNameOfAnOption",
         .args = {"track.bmp", "--like", "option.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"option.89s\": the name \"-o\" begins with \"-\": " + kNameIsNoPath +
                "; give -o or --name\n"},
        {.description = "LikeTrackNameWithBlanks",
         .args = {"track.bmp", "--like", "blank.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"blank.89s\": the name \" -rf \" holds a blank at character 1: " +
                kNameIsNoPath + "; give -o or --name\n"},
        LikeOld({.description = "LikeTrackNameOfAnOptionWithOutput",
                 .args = {"track.bmp", "--like", "option.89s", "-o", "out.89s"},
                 .output = "out.89s"},
                {.name = "-o"}),
        LikeOld({.description = "LikeTrackNameOfAFolderGivenAnew",
                 .args = {"track.bmp", "--like", "parent.89s", "--name", "good"},
                 .output = "good.89s"},
                {.name = "good"}),
        {.description = "LikeTrackCommentWithAnEscape",
         .args = {"track.bmp", "--like", "escape.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"escape.89s\": the comment holds the control character 0x1B at "
                "character 2: names and comments take the characters of codes 32 to 255, 127 "
                "excepted; give --comment\n"},
        LikeOld({.description = "LikeTrackCommentWithAnEscapeGivenAnew",
                 .args = {"track.bmp", "--like", "escape.89s", "--comment", "clean"},
                 .output = "old.89s"},
                {.comment = "clean"}),
        {.description = "LikeTrackPlacedOutsideASmallerPicture",
         .args = {"track.bmp", "--like", "far.89s"},
         .status = kStatusBadInput,
         .err = "vt_build: \"far.89s\": " + Outside("the first end of segment 2", "80, 8") +
                "; give them anew with --segments\n"},
    };
    // Words that are not numbers, as the questions refuse them.
    const char* const notNumbers[][2] = {
        {"Letters", "abc"},
        {"DigitsThenLetters", "12abc"},
        {"Fraction", "1.5"},
        {"LoneDollar", "$"},
        {"LoneSign", "-"},
        {"DecimalOutOfRange", "2147483648"},
        {"HexOutOfRange", "$100000000"},
        {"Blank", " 3"},
    };
    // A decimal number ends at 2147483647, so 2147483648 is refused, whereas hexadecimal goes up
    // to $FFFFFFFF, which a row above has taken as 4294967295; $100000000 is the first beyond it.
    for (const auto& [what, word] : notNumbers) {
        // The word appears twice in the line, once as part of the option and once in quotes as
        // what was not understood. The prefix "Laps" keeps the names of these tests apart from
        // those of the other rows.
        rows.push_back({.description = std::string("Laps") + what,
                        .args = with({"track.bmp", "--laps", word}),
                        .status = 64,
                        .err = Refused("--laps " + std::string(word) + ": \"" + word +
                                       "\" is not a whole number such as 3, -90 or $5A")});
    }
    return rows;
}

// Run is already a fixture, so the class adds only the parameter interface to it.
// testing::TestWithParam would bring in a second testing::Test.
struct BuildOptionTable : Run, testing::WithParamInterface<BuildRow> {};

TEST_P(BuildOptionTable, WritesWhatTheOptionsSayOrRefusesThemWithOneLine) {
    // The test runs one command and compares everything it can leave behind: exit status, both
    // output streams, the new track's bytes, the listing of the directory and each file that was
    // there before.
    const BuildRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteTableFiles(run));
    // Taken after the files are written and before the program starts, so that each later
    // difference is the program's doing.
    const std::map<std::string, FileSnapshot> before = SnapshotTree(run.dir);

    run.child = RunBuilder(run, row.args);
    EXPECT_EQ(run.child.exitStatus, row.status) << DescribeChild(run.child);
    // rfind from position 0 asks whether the output begins with the text. An empty outStart passes
    // for whatever was printed, which is why the next check then demands that nothing was.
    EXPECT_EQ(run.child.out.rfind(row.outStart, 0), 0u) << DescribeChild(run.child);
    if (row.outStart.empty()) {
        EXPECT_EQ(Escaped(run.child.out), "");
    }

    // Starts as everything and loses the output file below, which may be an old file that the run
    // replaces, as when old.89s is remade in place. After a refusal nothing is struck out, so all
    // files must be as they were.
    std::map<std::string, FileSnapshot> untouched = before;
    std::string err = row.err;
    if (!row.output.empty()) {
        // The track of a picture whose width is not a multiple of 8 is widened.
        const IndexPicture picture = WidenedToWholeBytes(Pictures().at(row.picture));
        // Inverted, the widened columns are the picture's own to widen: they stay marked.
        const std::vector<std::uint8_t> expected =
            row.inverted ? TrackBytes(Pictures().at(row.picture), row.segments, row.start, row.name,
                                      row.laps, row.angle, row.comment, true)
                         : TrackBytes(picture, row.segments, row.start, row.name, row.laps,
                                      row.angle, row.comment);
        // For odd.bmp the plain track is expected from the picture widened to 64 columns
        // beforehand, and the inverted one from the picture at 61, because the columns added to an
        // inverted track must not be swapped with the rest.
        ExpectTrackFile(run, row.output, expected);
        // Looks for the exact word, so a row that must keep the "wrote" line out has to say
        // --quiet in just that form.
        const bool quiet = std::find(row.args.begin(), row.args.end(), "--quiet") != row.args.end();
        if (!quiet) {
            // The line follows the notes already in err. It is worked out from the widened picture
            // and the expected bytes, and the comment's length is counted in the calculator's
            // bytes, one for each character.
            err += WrittenLine("vt_build", row.output, picture, expected, row.comment.size());
        }
        // When the output is a new file there is no such entry, and erase does nothing.
        untouched.erase(row.output);
    }
    // Both sides are escaped, so that a control byte let through shows as text in the failure
    // message and does not act on the terminal that displays it.
    EXPECT_EQ(Escaped(run.child.err), Escaped(err));

    // Nothing else is written, and nothing is left beside the output.
    std::set<std::string> entries;
    // The listing expected is what was there before, the folder and the output. A set takes a name
    // twice without harm, so an output that replaces an old file needs no special case.
    for (const auto& [name, snapshot] : before) {
        entries.insert(name);
    }
    entries.insert("sub");
    if (!row.output.empty()) {
        entries.insert(row.output);
    }
    // A temporary file left beside the track, or a track written under another name, would show
    // here as an extra entry.
    EXPECT_EQ(TreeEntries(run.dir), entries);
    for (const auto& [name, snapshot] : untouched) {
        ExpectUnchanged(snapshot, PathOf(run, name));
    }
}

// The description becomes part of the test's name, so it must be unique and made of letters and
// digits, without blanks or hyphens. GoogleTest rejects other names.
INSTANTIATE_TEST_SUITE_P(E2e, BuildOptionTable, testing::ValuesIn(BuildRows()),
                         [](const auto& info) { return info.param.description; });

// ---- The same bytes as vt_conv ----

TEST_F(WindowRun, VtBuildWritesTheVeryFileVtConvWrites) {
    // The same track is made in three ways: by clicks and typed answers in vt_conv, by options
    // given to vt_build, and by vt_build from the track that vt_conv wrote. Each is compared with
    // the expected bytes and not just with the others, so an error common to all three would show
    // too.
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    // The name typed has ten characters and the track keeps eight, so this run writes
    // abcdefgh.89s, the file that --like reads further down.
    ASSERT_NO_FATAL_FAILURE(ConvertWithPlainClicks(run, "small.bmp", picture, "abcdefghij", "$10",
                                                   "-90", kHighComment));
    StopChild(run.child);

    // The placement that the plain clicks produce on a picture of this size. It is handed to
    // vt_build as options and used for the expected file, which ties the clicks to the numbers.
    const Layout layout = PlainLayout(picture.width, picture.height);
    Child built =
        RunBuilder(run, {"small.bmp", "--name", "abcdefghij", "--segments", SegmentsOption(layout),
                         "--start", StartOption(layout), "--laps", "$10", "--angle", "-90",
                         "--comment", kHighComment, "-o", "built.89s"});
    EXPECT_EQ(built.exitStatus, kStatusDone) << DescribeChild(built);
    // No field is given apart from the output's name, so the placement, the 16 laps, the angle and
    // the comment with its high byte must all survive being read back from the track.
    Child remade = RunBuilder(run, {"small.bmp", "--like", "abcdefgh.89s", "-o", "remade.89s"});
    EXPECT_EQ(remade.exitStatus, kStatusDone) << DescribeChild(remade);

    // All three are the file of this picture, placement and answers, byte for byte.
    Answers answers;
    // The name as stored, already cut to 8 characters, and below it the laps as the 16 that "$10"
    // stands for.
    answers.trackName = "abcdefgh";
    answers.laps = 16;
    answers.startAngle = -90;
    answers.comment = kHighComment;
    const std::vector<std::uint8_t> expected = ExpectedTrackFile(picture, layout, answers);
    for (const char* name : {"abcdefgh.89s", "built.89s", "remade.89s"}) {
        SCOPED_TRACE(name);
        ExpectTrackFile(run, name, expected);
    }
}

// --invert before the picture is carried by the line that remakes a track
// whose run did not end: vt_build then makes the very file the whole run
// would have.
TEST_F(WindowRun, AnInvertedRunIsRemadeInvertedByItsRemakeLine) {
    // The run is stopped on purpose after the placement and before the answers are complete, which
    // is when the program prints the command for making the track without clicking again. That
    // command is then carried out with real answers.
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    Launch launch = LaunchWith(run, {"--invert", "small.bmp"}, true);
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, launch, "inv"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run));
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    // "x" is not a number, so the answer ends the run with the status checked below. The name and
    // the clicks are known by then, the laps, angle and comment are not, and the line therefore
    // has LAPS, DEGREES and COMMENT in their places.
    TypeKeys(run.child, "x\r");
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusNotANumber) << DescribeChild(run.child);
    const Layout layout = PlainLayout(picture.width, picture.height);
    const std::string remake =
        "vt_conv: to make this track without clicking again: " + BuilderPath() +
        " small.bmp --invert --name inv " + "--segments " + SegmentsOption(layout) + " --start " +
        StartOption(layout) +
        " --laps LAPS --angle DEGREES --comment "
        "COMMENT\n";
    // The line is searched for and not compared with the whole of standard error, because the
    // complaint about "x" is printed there as well.
    EXPECT_NE(run.child.err.find(remake), std::string::npos) << run.child.err;
    StopChild(run.child);

    // The words of the printed line, with 2 and "c" in place of LAPS and COMMENT. --angle is left
    // out here, and the expected answers leave the angle at its default to match.
    Child remade = RunBuilder(run, {"small.bmp", "--invert", "--name", "inv", "--segments",
                                    SegmentsOption(layout), "--start", StartOption(layout),
                                    "--laps", "2", "--comment", "c"});
    EXPECT_EQ(remade.exitStatus, kStatusDone) << DescribeChild(remade);
    Answers answers;
    answers.trackName = "inv";
    answers.laps = 2;
    answers.comment = "c";
    ExpectTrackFile(run, "inv.89s", ExpectedInvertedTrackFile(picture, layout, answers));
}

TEST_F(Run, VtConvTakesEachOfItsOptionsOnce) {
    // The picture exists and is good, so a refusal in the first loop can come just from the
    // repeated option.
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    // In the second case the two --threshold options have different forms, one bare and one with a
    // value, and another option between them. They still count as the same option given twice.
    for (const auto& [args, line] :
         {std::pair<std::vector<std::string>, std::string>{{"--invert", "--invert", "track.bmp"},
                                                           "--invert is given twice"},
          {{"--threshold", "--invert", "--threshold=20", "track.bmp"},
           "--threshold is given twice"}}) {
        run.child = StartWithoutTerminal(LaunchWith(run, args, false));
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, kStatusBadOption) << DescribeChild(run.child);
        EXPECT_EQ(Escaped(run.child.err), Escaped("vt_conv: " + line + " (see vt_conv --help)\n"));
    }
    // In either order they are taken, and the run goes on to want its terminal.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--invert", "--threshold=30", "track.bmp"},
          std::vector<std::string>{"--threshold", "--invert", "track.bmp"}}) {
        // A bare --threshold does not take the word behind it as its value: --invert after it is
        // still read as an option.
        run.child = StartWithoutTerminal(LaunchWith(run, args, false));
        ASSERT_TRUE(WaitForExit(run.child));
        // Ending for want of a terminal shows that the options were accepted, since a fault in
        // them ends the run earlier with kStatusBadOption.
        EXPECT_EQ(run.child.exitStatus, kStatusNoTerminal) << DescribeChild(run.child);
    }
}

// ---- The libraries a run loads ----

// Texts of every kind, from a BMP and from a PNG.
struct LibraryRow {
    // Each row joins a kind of picture to a kind of text, the two things that could make a run
    // load a further library.
    const char* description;
    const char* picture;
    const char* comment;
};

// The 95 characters from the blank to the tilde, within the 126 that a comment may hold. They
// reach the program as a single argument with no shell between, so quotes, "$" and "\" need no
// further escaping.
constexpr char kPrintableAscii[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";

const LibraryRow kLibraryRows[] = {
    {"AsciiTextOfABmp", "track.bmp", kPrintableAscii},
    {"AccentedText", "track.bmp", kHighComment},
    {"APng", "track.png", kPrintableAscii},
};

Launch LibraryRun(const RunState& run, const LibraryRow& row) {
    // Each field but the threshold and the inversion is given as an option, so the rows differ in
    // picture and comment alone and can share one expected track.
    Launch launch = LaunchWith(run,
                               {row.picture, "--segments", kGivenSegments, "--start", kGivenStart,
                                "--name", "text", "--laps", "3", "--angle", "90", "--comment",
                                row.comment, "-o", "text.89s", "--quiet"},
                               false);
    launch.program = BuilderPath();
    return launch;
}

void WriteLibraryFiles(const RunState& run) {
    ASSERT_NO_FATAL_FAILURE(WriteTableFiles(run));
    // The PNG holds the same drawing as track.bmp, which lets the test expect the same track from
    // both.
    ASSERT_TRUE(WriteBytes(PathOf(run, "track.png"), EncodePng(SmallPicture())));
}

// The calculator's character set is the programs' own table: no run loads
// libticonv or GLib, whatever its texts hold; a PNG is read by libpng,
// linked as the library it is.
// ---- Taken in two at a threshold ----

// A grey PNG shaded along its diagonal, as an anti-aliased edge is: each grey
// level is its own luminance.
constexpr int kShadeWidth = 64;
constexpr int kShadeHeight = 48;

// The level grows with x + y from 0 at the top left to 255 at the bottom right, where x + y is 63
// + 47 = 110, the divisor. The division drops the fraction: the bottom-left pixel, 0 and 47, gets
// 47 * 255 / 110 = 108.
std::uint8_t ShadeAt(int x, int y) {
    return static_cast<std::uint8_t>((x + y) * 255 / (kShadeWidth + kShadeHeight - 2));
}

// The picture vt_build should take: grey levels, or at a threshold, sides
// (1 below it, 0 not).
IndexPicture ShadeSides(std::optional<int> percent) {
    // Builds the expected picture from the same ShadeAt that paints the PNG, so the two cannot
    // drift apart when the size or the shading changes.
    IndexPicture picture = BlankPicture(kShadeWidth, kShadeHeight, 0);
    for (int y = 0; y < kShadeHeight; ++y) {
        for (int x = 0; x < kShadeWidth; ++x) {
            const int grey = ShadeAt(x, y);
            // Percent and grey are compared as products to stay in whole numbers. At 50 the limit
            // is 50 * 255 = 12750: grey 127 gives 12700 and is below, 128 gives 12800 and is not.
            // The bottom-left level 108 gives 10800, above the 6375 of 25 percent and below the
            // 19125 of 75, so the marked side changes between them.
            picture.index[static_cast<std::size_t>(y * kShadeWidth + x)] =
                static_cast<std::uint8_t>(!percent.has_value()          ? grey
                                          : grey * 100 < *percent * 255 ? 1
                                                                        : 0);
        }
    }
    return picture;
}

TEST_F(Run, ThresholdMarksThePixelsOnTheBottomLeftPixelsSide) {
    PngRecipe recipe;
    recipe.width = kShadeWidth;
    recipe.height = kShadeHeight;
    recipe.colourType = PNG_COLOR_TYPE_GRAY;
    recipe.bitDepth = 8;
    // The function gives one 8-bit sample for each pixel, widened to the type that the recipe
    // takes.
    recipe.pixel = [](std::int32_t x, std::int32_t y) { return std::uint64_t{ShadeAt(x, y)}; };
    ASSERT_TRUE(WriteBytes(PathOf(run, "shade.png"), BuildPng(recipe)));
    // The bottom-left pixel is 42 % grey: light at 25 %, dark at 50 and 75 %.
    for (const std::optional<int> percent : {std::optional<int>(25), std::optional<int>(50),
                                             std::optional<int>(75), std::optional<int>()}) {
        // --quiet drops the "wrote" line but not the notes: the run without a threshold is still
        // expected to print the one that suggests it.
        std::vector<std::string> args = {"shade.png", "--segments", kGivenSegments, "--start",
                                         kGivenStart, "--quiet",    "-o",           "shade.89s"};
        // The empty optional leaves the option out altogether, which differs from a bare
        // --threshold.
        if (percent.has_value()) {
            args.push_back("--threshold=" + std::to_string(*percent));
        }
        run.child = RunBuilder(run, args);
        EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
        // Without it, the two-colour rule as ever, and the note names the option.
        EXPECT_EQ(run.child.err.find("or convert it with --threshold") != std::string::npos,
                  !percent.has_value())
            << run.child.err;
        // The runs all write to shade.89s, so each replaces the track of the one before. It is
        // therefore compared inside the loop, before the next run starts.
        ExpectTrackFile(
            run, "shade.89s",
            TrackBytes(ShadeSides(percent), kGivenSegments, kGivenStart, "shade", 1, 0, ""));
    }
    // Inverted after the threshold: the bottom-left pixel's side is the one cleared.
    run.child =
        RunBuilder(run, {"shade.png", "--threshold=50", "--invert", "--segments", kGivenSegments,
                         "--start", kGivenStart, "--quiet", "-o", "shade.89s"});
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
    // The sides are the same as for 50 percent above, and the swap is applied to them afterwards:
    // the dark side, which holds the bottom-left pixel, is cleared and the light side marked.
    ExpectTrackFile(
        run, "shade.89s",
        TrackBytes(ShadeSides(50), kGivenSegments, kGivenStart, "shade", 1, 0, "", true));
}

TEST_F(Run, VtConvRefusesABadThresholdInOneLineBeforeAnything) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    // A value must be bare digits from 0 to 100: an empty one, a sign, a "%" and an exponent are
    // each refused, although "50%" and "1e2" begin with digits that could be read.
    for (const std::string value : {"", "abc", "101", "-1", "50%", "1e2"}) {
        Launch launch = LaunchWith(run, {"--threshold=" + value, "track.bmp"}, false);
        run.child = StartWithoutTerminal(launch);
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, kStatusBadOption) << DescribeChild(run.child);
        EXPECT_EQ(Escaped(run.child.err),
                  Escaped("vt_conv: --threshold: \"" + value +
                          "\" is not a percent: give a whole number from 0 to 100, as "
                          "--threshold=50 (see vt_conv --help)\n"));
        // Nothing on standard output means that the refusal came before the first question was
        // put.
        EXPECT_EQ(Escaped(run.child.out), "");
    }
    // A good one is taken, and the run goes on to want its terminal.
    Launch launch = LaunchWith(run, {"--threshold=30", "track.bmp"}, false);
    // Here too the status for a missing terminal is the proof that the option itself was accepted.
    run.child = StartWithoutTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusNoTerminal) << DescribeChild(run.child);
}

TEST_F(Run, LoadsNoCharacterSetLibraryWhateverTheTextHolds) {
    ASSERT_NO_FATAL_FAILURE(WriteLibraryFiles(run));
    for (const LibraryRow& row : kLibraryRows) {
        SCOPED_TRACE(row.description);
        Launch launch = LibraryRun(run, row);
        // LD_DEBUG=files makes the dynamic loader of glibc report each library it handles on
        // standard error, also one opened while the program runs. The two library names are then
        // looked for in that report.
        launch.environment.push_back("LD_DEBUG=files");
        Child child = StartWithoutTerminal(launch);
        ASSERT_TRUE(WaitForExit(child));
        // Standard error now holds the loader's report, so it is searched and not compared as a
        // whole. The status and the track's bytes show that the run did its work.
        EXPECT_EQ(child.exitStatus, kStatusDone) << DescribeChild(child);
        EXPECT_EQ(child.err.find("libticonv"), std::string::npos) << child.err;
        EXPECT_EQ(child.err.find("libglib"), std::string::npos) << child.err;
        // One expectation serves all rows, because track.bmp and track.png hold the same picture;
        // just the comment changes.
        ExpectTrackFile(
            run, "text.89s",
            TrackBytes(SmallPicture(), kGivenSegments, kGivenStart, "text", 3, 90, row.comment));
    }
}

// No program offers a function under libpng's names: each library that
// calls libpng reaches libpng itself.
TEST_F(Run, NoProgramDefinesAFunctionOfLibpng) {
    // A function that a program exports is found before a library's function of the same name, so
    // an exported png_ function would also be called by the libraries that mean libpng's.
    for (const char* program : {VT_CONV_PATH, VT_BUILD_PATH, VT_INSPECT_PATH}) {
        SCOPED_TRACE(program);
        std::string output;
        int status = -1;
        // nm prints the address, the type and the name of each dynamic symbol that the program
        // itself defines; functions it merely uses from libpng are left out by --defined-only.
        ASSERT_TRUE(RunTool({"nm", "-D", "--defined-only", program}, output, status, 10000));
        EXPECT_EQ(status, 0) << output;
        // The blank in " png_" is the one nm puts before a name, so the search finds names that
        // begin with png_ and not those that have it further on.
        EXPECT_EQ(output.find(" png_"), std::string::npos) << output;
    }
}

// vt_inspect shows a track's texts beyond printable ASCII in UTF-8.
TEST_F(Run, VtInspectShowsTextsBeyondAsciiInUtf8) {
    // The track is written from the expected bytes and not by vt_build, so the test depends on
    // vt_inspect alone.
    ASSERT_TRUE(
        WriteBytes(PathOf(run, "high.89s"), TrackBytes(SmallPicture(), kGivenSegments, kGivenStart,
                                                       "high", 3, 90, kHighComment)));
    Launch launch = LaunchWith(run, {"high.89s"}, false);
    launch.program = VT_INSPECT_PATH;
    Child child = StartWithoutTerminal(launch);
    ASSERT_TRUE(WaitForExit(child));
    EXPECT_EQ(child.exitStatus, 0) << DescribeChild(child);
    // The end of the comment with its closing quote must appear, so the text is shown past the
    // byte 0xE9 up to its last letter.
    EXPECT_NE(child.out.find("there\""), std::string::npos) << child.out;
}

// ---- Ended by a signal while the track is written ----

// Big enough that writing its stream takes a while: 4096 x 4096, each row
// eight marked pixels and the rest clear (8192 runs).
std::vector<std::uint8_t> LargePicture() {
    // At one bit for each pixel the image is 4096 / 8 * 4096 = 2097152 bytes. The eight dark
    // pixels are the first byte of each row and include the bottom-left pixel, so they are the
    // colour that the track marks.
    BmpRecipe recipe;
    recipe.width = 4096;
    recipe.height = 4096;
    recipe.bitsPerPixel = 1;
    recipe.palette = {0x000000, 0xFFFFFF};
    recipe.pixel = [](std::int32_t x, std::int32_t) -> std::uint32_t { return x < 8 ? 0 : 1; };
    return BuildBmp(recipe);
}

struct SignalCase {
    const char* description;
    int signalNumber;
};

const SignalCase kSignalCases[] = {
    {"Sigint", SIGINT},
    {"Sigterm", SIGTERM},
};

// Shows the case by name in failure messages, as the function for BuildRow does.
void PrintTo(const SignalCase& signalCase, std::ostream* out) {
    *out << signalCase.description;
}

struct BuildEndedBySignal : Run, testing::WithParamInterface<SignalCase> {};

// The test runs this command many times and compares the results byte for byte, so it must be the
// same each time. The placement is all zeros, which fits any picture, and without -o or --name the
// track takes its name from the picture: large.89s.
Launch LargeBuild(const RunState& run) {
    Launch launch = LaunchWith(
        run, {"large.bmp", "--segments", "0,0,0,0/0,0,0,0/0,0,0,0/0,0,0,0", "--start", "0,0"},
        false);
    launch.program = BuilderPath();
    return launch;
}

// A run ended while its temporary file exists removes it, leaves the old
// track alone, and ends by the signal, so that a shell loop stops too.
TEST_P(BuildEndedBySignal, RemovesItsTemporaryFileAndLeavesTheOldTrack) {
    // The test first learns what a finished track looks like, then starts the same run again and
    // again until a signal catches one before its track is in place. Each attempt must end with
    // either the old track or the whole new one.
    ASSERT_TRUE(WriteBytes(PathOf(run, "large.bmp"), LargePicture()));
    // The track the run makes when nothing stops it.
    run.child = StartWithoutTerminal(LargeBuild(run));
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, 0) << DescribeChild(run.child);
    // Kept for the attempts below, to tell a run that finished before its signal from one that
    // left a broken track.
    const std::vector<std::uint8_t> finished = TakeSnapshot(PathOf(run, "large.89s")).bytes;

    // The temporary file lives for a few milliseconds only. A signal that
    // arrives after the finished track is in place has nothing to undo: the
    // track must then be the whole new one, and the run is made again.
    constexpr int kAttempts = 200; // a busy machine may let many runs finish first
    // Declared outside the loop, because the checks after it need the values of the attempt that
    // was really interrupted.
    FileSnapshot old;
    std::set<std::string> before;
    // The loop ends by the break below or by this assertion, which turns a machine where each run
    // wins the race into a failure and not an endless test.
    for (int attempt = 1;; ++attempt) {
        ASSERT_LE(attempt, kAttempts) << "every run finished before its signal arrived";
        // A run that finished has replaced the old track, so it is put back before each attempt.
        // The snapshot comes after the write, since it must describe this very file.
        ASSERT_TRUE(WriteBytes(PathOf(run, "large.89s"), OldTrack()));
        old = TakeSnapshot(PathOf(run, "large.89s"));
        before = TreeEntries(run.dir);

        // The watch has to stand before the child is started, or the temporary file could come and
        // go unseen. It is set after the old track is written, so that this write is not among its
        // events.
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, run.dir.c_str(), IN_CREATE), 0);
        run.child = StartWithoutTerminal(LargeBuild(run));

        // The temporary file's creation, seen the moment it happens.
        bool created = false;
        // Each round waits up to 50 ms and counts as 50 whether or not events came, so the whole
        // wait is no longer than three times kExitTimeoutMs, apart from the time spent on the
        // events. The continue below still runs the count.
        for (int waited = 0; !created && waited < kExitTimeoutMs * 3; waited += 50) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) {
                continue;
            }
            // The bytes are read below as inotify_event records, so the buffer needs their
            // alignment, which a plain array of char does not promise.
            alignas(inotify_event) char events[4096];
            const ssize_t got = read(watch, events, sizeof events);
            // One read can return several events, each a fixed header followed by len bytes of
            // name and padding, so the step differs from one to the next. If the read fails, got
            // is negative and the loop does not run.
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // The temporary file's name starts with a dot and the track's name and goes on
                // after another dot, so the prefix is enough. Once found, it stays found when
                // later events have other names.
                created = created || std::string(event->name).rfind(".large.89s.", 0) == 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        ASSERT_TRUE(created) << "no temporary file appeared";
        // Sent as soon as the file is seen, but the program runs on meanwhile and may already have
        // put its track in place; the comparison below tells which came first.
        SendSignal(run.child, GetParam().signalNumber);
        ASSERT_TRUE(WaitForExit(run.child));
        const FileSnapshot now = TakeSnapshot(PathOf(run, "large.89s"));
        // The old bytes are still there, so the signal came in time, and this is the run that the
        // checks after the loop examine.
        if (now.bytes == old.bytes) {
            break;
        }
        // The run won the race, which is allowed if its track is whole. A mixture of the two
        // tracks or a shortened one fails here at once and is not tried again.
        ASSERT_EQ(now.bytes, finished) << "a run ended by a signal left a track that is neither "
                                          "the old one nor the finished new one";
        EXPECT_EQ(TreeEntries(run.dir), before);
    }

    // The shell's way of giving a death by signal: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
    // SIGTERM.
    EXPECT_EQ(run.child.exitStatus, 128 + GetParam().signalNumber) << DescribeChild(run.child);
    EXPECT_EQ(Escaped(run.child.out), "");
    EXPECT_EQ(Escaped(run.child.err), "");
    // The listing was taken before the child started, so the temporary file that was seen must be
    // gone again.
    EXPECT_EQ(TreeEntries(run.dir), before);
    // Goes beyond the comparison in the loop, which looked at the bytes alone: the file is held
    // against the whole snapshot.
    ExpectUnchanged(old, PathOf(run, "large.89s"));
}

INSTANTIATE_TEST_SUITE_P(E2e, BuildEndedBySignal, testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.description); });

} // namespace
