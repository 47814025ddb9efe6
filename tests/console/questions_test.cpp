// SPDX-License-Identifier: GPL-2.0-or-later
// The questions on the console: prompts, answers, number words and break requests,
// through a pipe standing in for the terminal.

#include "base/track_layout.hpp"
#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"
#include "tests/support/fake_terminal.hpp"
#include "tests/support/program_end.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(Questions, AskTextWritesThePromptAndGivesTheWholeLine) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "  My oval\r");
    EXPECT_EQ(AskText(terminal.console, "Name of track (8 char max) : ", kLongestComment),
              "  My oval");
    EXPECT_EQ(Screen(terminal), "Name of track (8 char max) :   My oval\r\n");
    CloseFakeTerminal(terminal);
}

TEST(Questions, AskTextAcceptsAnEmptyLine) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "\r");
    EXPECT_EQ(AskText(terminal.console, "Comment : ", kLongestComment), "");
    CloseFakeTerminal(terminal);
}

TEST(Questions, AskNumberTakesTheFirstWordAndDiscardsTheRestOfItsLine) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "   12   laps\rnext\r");
    std::int16_t laps = 0;
    EXPECT_EQ(AskNumber(terminal.console, "Number of lap in a race : ", laps).code, 0);
    EXPECT_EQ(laps, 12);
    EXPECT_EQ(AskText(terminal.console, "? ", kLongestComment), "next");
    CloseFakeTerminal(terminal);
}

TEST(Questions, AskNumberPassesOverBlankLinesWithoutAskingAgain) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "\r   \r\t\r-90\r");
    std::int16_t angle = 0;
    EXPECT_EQ(AskNumber(terminal.console, "start angle (deg) = ", angle).code, 0);
    EXPECT_EQ(angle, -90);
    EXPECT_EQ(Screen(terminal), "start angle (deg) = \r\n   \r\n\r\n-90\r\n");
    CloseFakeTerminal(terminal);
}

TEST(Questions, OnlyTheFirst32CharactersOfAWordCount) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, std::string(32, '0') + "5\r");
    std::int16_t value = 99;
    EXPECT_EQ(AskNumber(terminal.console, "n = ", value).code, 0);
    EXPECT_EQ(value, 0);
    CloseFakeTerminal(terminal);
}

TEST(Questions, AWordThatIsNotANumberGivesCode106) {
    for (const char* answer : {"abc\r", "12abc\r", "$\r", "2147483648\r", "1.5\r", "-\r"}) {
        FakeTerminal terminal;
        OpenFakeTerminal(terminal, answer);
        std::int16_t value = 0;
        const Outcome outcome = AskNumber(terminal.console, "n = ", value);
        EXPECT_EQ(outcome.code, 106) << answer;
        EXPECT_FALSE(outcome.subject.empty()) << answer;
        CloseFakeTerminal(terminal);
    }
}

TEST(QuestionsDeathTest, CtrlCEndsTheRunWith255AndDiscardsTheKeysBeforeIt) {
    // Typed ahead of the prompt, the break request wins over the keys before it.
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "ab\x03"
                               "cd\r");
    EXPECT_EXIT(RunAsProgram([&] {
                    AskText(terminal.console, "Name of track (8 char max) : ", kLongestComment);
                }),
                testing::ExitedWithCode(255), "");
    EXPECT_EQ(Screen(terminal), "Name of track (8 char max) : ^C\r\n");
    CloseFakeTerminal(terminal);
}

TEST(QuestionsDeathTest, CtrlCTypedAheadIsActedOnAtTheNextWrite) {
    // Keys typed while the window was shown wait in the terminal; a Ctrl-C
    // among them ends the run once the next prompt has been written.
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "3\r\x03");
    std::int16_t value = 0;
    EXPECT_EXIT(
        RunAsProgram([&] { AskNumber(terminal.console, "Number of lap in a race : ", value); }),
        testing::ExitedWithCode(255), "");
    EXPECT_EQ(Screen(terminal), "Number of lap in a race : ^C\r\n");
    CloseFakeTerminal(terminal);
}

TEST(QuestionsDeathTest, ATerminalThatGoesAwayEndsTheRunLikeABreak) {
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "abc");
    close(terminal.keys[1]);
    terminal.keys[1] = -1;
    EXPECT_EXIT(RunAsProgram([&] { AskText(terminal.console, "Name : ", kLongestComment); }),
                testing::ExitedWithCode(255), "terminal went away");
    CloseFakeTerminal(terminal);
}

// A console on a terminal puts it into raw mode, and the terminal is as it
// was again once the console goes, however its run ends; the handles it was
// given stay open for their owner.
TEST(ConsoleTerminal, IsPutBackAsItWasWhenTheConsoleGoes) {
    int controller = -1;
    int terminal = -1;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    {
        Console console;
        OpenConsoleOn(console, terminal, terminal);
        termios raw{};
        ASSERT_EQ(tcgetattr(terminal, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "the console's terminal is not raw";
    }
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_NE(fcntl(terminal, F_GETFD), -1) << "a terminal given to the console was closed";
    close(terminal);
    close(controller);
}

} // namespace
