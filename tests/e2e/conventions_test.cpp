// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line conventions of the three programs, and typed names and
// comments reaching the track in the calculator's own characters.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum class Tool { Converter, Builder, Inspector };

std::string PathFor(Tool tool) {
    return tool == Tool::Converter ? ProgramPath()
           : tool == Tool::Builder ? BuilderPath()
                                   : std::string(VT_INSPECT_PATH);
}

struct OptionCase {
    const char* description;
    Tool tool;
    const char* option;
    std::vector<std::string> outHolds; // texts standard output must hold
};

const OptionCase kOptionCases[] = {
    {"ConverterHelp",
     Tool::Converter,
     "--help",
     {"usage: vt_conv [--threshold[=PERCENT]] [--invert] PICTURE\n", "Name", "segments", "laps",
      "start angle", "comment", "left button", "Ctrl-C", "--threshold[=PERCENT] takes",
      "--invert swaps", "Exit status: 0", "64 a bad option",
      "The manual: man vt_conv, or man ./docs/man/vt_conv.1 in the source tree.\n"}},
    {"ConverterVersion", Tool::Converter, "--version", {"vt_conv " VT_VERSION "\n"}},
    {"BuilderHelp",
     Tool::Builder,
     "--help",
     {"usage: vt_build PICTURE", "--threshold[=PERCENT]", "--invert",
      "are needed.\nThe manual: man vt_build, or man ./docs/man/vt_build.1 in the source tree.\n"}},
    {"BuilderVersion", Tool::Builder, "--version", {"vt_build " VT_VERSION "\n"}},
    {"InspectorHelp",
     Tool::Inspector,
     "--help",
     {"usage: vt_inspect", "--version",
      "error\nThe manual: man vt_inspect, or man ./docs/man/vt_inspect.1 in the source tree.\n"}},
    {"InspectorVersion", Tool::Inspector, "--version", {"vt_inspect " VT_VERSION "\n"}},
};

struct CommandLine : Run, testing::WithParamInterface<OptionCase> {};

// Without a terminal and without a display, as from a script or a package test.
TEST_P(CommandLine, HelpAndVersionGoToStandardOutputAndEndWithZero) {
    const OptionCase& c = GetParam();
    Launch launch = LaunchWith(run, {c.option}, false);
    launch.program = PathFor(c.tool);
    run.child = StartWithoutTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
    EXPECT_EQ(Escaped(run.child.err), "");
    for (const std::string& text : c.outHolds) {
        EXPECT_NE(run.child.out.find(text), std::string::npos)
            << "no \"" << Escaped(text) << "\" in\n"
            << run.child.out;
    }
    if (std::string(c.option) == "--version") {
        EXPECT_EQ(run.child.out, c.outHolds.front()); // that one line alone
    }
    EXPECT_EQ(run.child.out.find('\r'), std::string::npos) << "plain line ends on standard output";
}

INSTANTIATE_TEST_SUITE_P(E2e, CommandLine, testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.description); });

// The program run with its standard output on a full disk (/dev/full).
Launch ToFullDisk(const RunState& run, const std::string& program,
                  const std::vector<std::string>& args) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > /dev/full", program};
    shell.insert(shell.end(), args.begin(), args.end());
    Launch launch = LaunchWith(run, shell, false);
    launch.program = "/bin/sh";
    return launch;
}

std::string ProgramName(Tool tool) {
    return tool == Tool::Converter ? "vt_conv" : tool == Tool::Builder ? "vt_build" : "vt_inspect";
}

// What could not be written is a failure, said on standard error: the full
// disk's status, or vt_inspect's 1.
TEST_P(CommandLine, AnAnswerThatCannotBeWrittenFails) {
    const OptionCase& c = GetParam();
    run.child = StartWithoutTerminal(ToFullDisk(run, PathFor(c.tool), {c.option}));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, c.tool == Tool::Inspector ? 1 : kStatusDiskFull)
        << DescribeChild(run.child);
    EXPECT_EQ(Escaped(run.child.err),
              Escaped(ProgramName(c.tool) + ": cannot write standard output: No space left on "
                                            "device\n"));
}

TEST_F(Run, AReportThatCannotBeWrittenFails) {
    std::vector<std::uint8_t> track = ExpectedTrackFile(
        SmallPicture(), PlainLayout(SmallPicture().width, SmallPicture().height), Answers{});
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), track));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"t.89s"}, std::vector<std::string>{"--json", "t.89s"}}) {
        run.child = StartWithoutTerminal(ToFullDisk(run, VT_INSPECT_PATH, args));
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, 1) << DescribeChild(run.child);
        EXPECT_EQ(Escaped(run.child.err),
                  Escaped("vt_inspect: cannot write standard output: No space left on device\n"));
    }
}

TEST_F(Run, AnOptionOtherThanHelpOrVersionIsTakenAsThePicture) {
    run.child = StartInTerminal(LaunchWith(run, {"--helpful"}, false));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusFileNotFound) << DescribeChild(run.child);
    EXPECT_EQ(run.child.err, "vt_conv: cannot open \"--helpful\": No such file or directory\n");
}

// The run's environment with a UTF-8 locale in place of the C locale.
Launch Utf8Launch(const RunState& run, std::vector<std::string> args, bool withDisplay) {
    Launch launch = LaunchWith(run, std::move(args), withDisplay);
    std::replace(launch.environment.begin(), launch.environment.end(), std::string("LC_ALL=C"),
                 std::string("LC_ALL=C.UTF-8"));
    return launch;
}

// Typed on a UTF-8 terminal: "très€_vite!" and "Straße über €5". The euro sign
// is not taken, nor anything past the name's 8 characters (each rings the
// bell); the file is named in UTF-8, and the track holds the calculator's
// codes (è E8, ß DF, ü FC).
constexpr char kTypedName[] = "tr\xC3\xA8s\xE2\x82\xAC_vite!";
constexpr char kShownName[] = "tr\xC3\xA8s_vit";
constexpr char kEchoedName[] = "tr\xC3\xA8s\a_vit\a\a";
constexpr char kFileName[] = "tr\xC3\xA8s_vit.89s";
constexpr char kStoredName[] = "tr\xE8s_vit";
constexpr char kTypedComment[] = "Stra\xC3\x9F"
                                 "e \xC3\xBC"
                                 "ber \xE2\x82\xAC"
                                 "5";
constexpr char kShownComment[] = "Stra\xC3\x9F"
                                 "e \xC3\xBC"
                                 "ber 5";
constexpr char kEchoedComment[] = "Stra\xC3\x9F"
                                  "e \xC3\xBC"
                                  "ber \a5";
constexpr char kStoredComment[] = "Stra\xDF"
                                  "e \xFC"
                                  "ber 5";

TEST_F(WindowRun, TypedTextIsStoredInTheCalculatorsCharacters) {
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, Utf8Launch(run, {"small.bmp"}, true), kTypedName));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run));
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "3\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "90\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, std::string(kTypedComment) + "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);

    // The echo shows what was taken, a bell for each character left out.
    EXPECT_NE(run.child.terminal.find(std::string(kNamePrompt) + kEchoedName + "\r\n"),
              std::string::npos)
        << Escaped(run.child.terminal);
    EXPECT_NE(run.child.terminal.find(std::string(kCommentPrompt) + kEchoedComment + "\r\n"),
              std::string::npos)
        << Escaped(run.child.terminal);

    Answers answers;
    answers.trackName = kStoredName;
    answers.laps = 3;
    answers.startAngle = 90;
    answers.comment = kStoredComment;
    const std::vector<std::uint8_t> expected =
        ExpectedTrackFile(picture, PlainLayout(picture.width, picture.height), answers);
    ExpectTrackFile(run, kFileName, expected);
    EXPECT_EQ(Escaped(run.child.err), Escaped(WrittenLine("vt_conv", kFileName, picture, expected,
                                                          answers.comment.size())));

    // vt_build takes the same UTF-8 texts from its command line and writes the
    // same file; and remade from that track it keeps every byte and the name.
    const Layout layout = PlainLayout(picture.width, picture.height);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"small.bmp", "--name", kShownName, "--segments",
                                   SegmentsOption(layout), "--start", StartOption(layout), "--laps",
                                   "3", "--angle", "90", "--comment", kShownComment, "-o",
                                   "built.89s"},
          std::vector<std::string>{"small.bmp", "--like", kFileName, "-o", "remade.89s"}}) {
        Launch launch = Utf8Launch(run, args, false);
        launch.program = BuilderPath();
        Child built = StartWithoutTerminal(launch);
        ASSERT_TRUE(WaitForExit(built));
        EXPECT_EQ(built.exitStatus, kStatusDone) << DescribeChild(built);
        StopChild(built);
    }
    ExpectTrackFile(run, "built.89s", expected);
    ExpectTrackFile(run, "remade.89s", expected);
}

} // namespace
