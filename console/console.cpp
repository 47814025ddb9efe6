// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the terminal in raw mode, the line editor, the two kinds of
// question, and the break request.

#include "console/console.hpp"

#include "base/failure.hpp"
#include "base/run_exit.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

// Escape sequences of extended keys: ESC, then "[" and parameters up to a final
// byte (arrows, function keys, Home...), or "O" and one byte (keypad, F1 to F4),
// or one other byte (Alt with a key).
enum EscapeState { kNoEscape = 0, kAfterEscape, kInCsi, kInSs3 };

struct Console {
    int readFd = -1;
    int writeFd = -1;
    bool ownsFd = false;
    bool raw = false;
    termios saved{};
    termios rawModes{};
    std::deque<unsigned char> pending; // keys read from the terminal but not yet used
    LineEditor editor;
    std::string prompt; // of the question being asked, drawn again after a suspension
};

Console TheConsole;
volatile std::sig_atomic_t breakSignalled = 0;
// The terminal that is in raw mode, for the handlers of suspension; -1 when none.
volatile std::sig_atomic_t rawTerminalFd = -1;
// Set when the program goes on after a stop: the question is drawn again.
volatile std::sig_atomic_t resumed = 0;

void OnBreakSignal(int) {
    breakSignalled = 1;
}

// Suspension: the terminal goes back to the shell's modes before the program
// stops, and into raw mode again when it goes on. Only async-signal-safe calls.
void OnSuspendOrResume(int signalNumber) {
    const int savedErrno = errno;
    const int fd = rawTerminalFd;
    if (signalNumber == SIGTSTP) {
        if (fd >= 0) {
            tcsetattr(fd, TCSANOW, &TheConsole.saved);
        }
        // Stops here, by the signal's own action, until SIGCONT. In a process
        // group without a shell to continue it the system discards the stop.
        struct sigaction stop {};
        sigemptyset(&stop.sa_mask);
        stop.sa_handler = SIG_DFL;
        struct sigaction ours {};
        sigaction(SIGTSTP, &stop, &ours);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGTSTP);
        raise(SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        sigaction(SIGTSTP, &ours, nullptr);
    } else {
        resumed = 1; // SIGCONT: after this stop, or one by SIGSTOP
    }
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &TheConsole.rawModes);
    }
    errno = savedErrno;
}

// A break request is the console's: SIGINT only sets a flag, which the next
// console read or write acts on. So is suspension (SIGTSTP, and Ctrl-Z at a
// question) and going on after it (SIGCONT). The fatal signals are the exit path's.
void InstallSignalHandlers() {
    InstallExitSignalHandlers(InterruptSignal::BreakRequest);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read must see the break or the resumption
    action.sa_handler = OnBreakSignal;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnSuspendOrResume;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : {SIGINT, SIGTSTP, SIGCONT}) {
        sigaddset(&handled, signalNumber);
    }
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void MakeRaw(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &TheConsole.saved) != 0) {
        return;
    }
    termios raw = TheConsole.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the program started stay and answer the
    // first question, as on a keyboard with type-ahead.
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
        TheConsole.raw = true;
        TheConsole.rawModes = raw;
        RememberTerminal(fd, TheConsole.saved);
        std::atomic_signal_fence(std::memory_order_release);
        rawTerminalFd = fd;
    }
}

// Said whichever way the run learns that its terminal went away: a read or
// write that fails, or SIGHUP.
constexpr char kHangUpMessage[] = "the terminal went away: no track file was written";

// The terminal went away: nothing can be asked or shown any more.
[[noreturn]] void EndOnHangUp() {
    // The SIGHUP that follows must not say it again.
    HoldEndingSignals();
    ReportLine(kHangUpMessage);
    EndRun(kExitBreak);
}

void WriteRaw(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(TheConsole.writeFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            EndOnHangUp();
        }
        done += static_cast<std::size_t>(n);
    }
}

// Moves whatever the terminal has already received into the pending keys,
// without waiting. False when the terminal has gone away.
bool GatherPendingKeys() {
    for (;;) {
        pollfd ready{TheConsole.readFd, POLLIN, 0};
        const int n = poll(&ready, 1, 0);
        if (n <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return true;
        }
        unsigned char keys[256];
        const ssize_t got = read(TheConsole.readFd, keys, sizeof keys);
        if (got < 0 && errno == EINTR) {
            return true;
        }
        if (got <= 0) {
            return false;
        }
        TheConsole.pending.insert(TheConsole.pending.end(), keys, keys + got);
    }
}

// Gathers the keys that have arrived; Ctrl-C among them, or SIGINT, ends the
// run. False when the terminal has gone away.
bool GatherKeysAndActOnBreak() {
    const bool terminalThere = GatherPendingKeys();
    bool typed = false;
    for (const unsigned char key : TheConsole.pending) {
        typed = typed || key == kCtrlC;
    }
    if (typed || breakSignalled) {
        BreakRun();
    }
    return terminalThere;
}

// After the program went on from a stop, the shell has written over the
// screen: the question is drawn again with what has been typed so far.
void RedrawIfResumed() {
    if (!resumed) {
        return;
    }
    resumed = 0;
    if (!TheConsole.prompt.empty()) {
        WriteRaw("\r" + TheConsole.prompt + TheConsole.editor.line);
    }
}

// Starts a question: a resumption before it needs no drawing again.
void BeginQuestion(std::string_view prompt) {
    resumed = 0;
    TheConsole.prompt = std::string(prompt);
    ConsoleWrite(prompt);
}

unsigned char NextKey() {
    while (TheConsole.pending.empty()) {
        if (breakSignalled) {
            BreakRun();
        }
        RedrawIfResumed();
        unsigned char keys[256];
        const ssize_t got = read(TheConsole.readFd, keys, sizeof keys);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            EndOnHangUp();
        }
        TheConsole.pending.insert(TheConsole.pending.end(), keys, keys + got);
    }
    const unsigned char key = TheConsole.pending.front();
    TheConsole.pending.pop_front();
    return key;
}

std::string ReadAnswerLine() {
    ClearLine(TheConsole.editor);
    std::string echo;
    for (;;) {
        echo.clear();
        const KeyResult result = EditLine(TheConsole.editor, NextKey(), echo);
        if (!echo.empty()) {
            ConsoleWrite(echo);
        }
        if (result == KeyResult::Break) {
            BreakRun();
        }
        if (result == KeyResult::Suspend) {
            raise(SIGTSTP); // suspends as the terminal's own Ctrl-Z would
            RedrawIfResumed();
        }
        if (result == KeyResult::LineDone) {
            return TheConsole.editor.line;
        }
    }
}

bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of the whole sequence a UTF-8 lead byte begins; 0 for any other byte.
std::size_t Utf8SequenceLength(unsigned char c) {
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Removes the line's last character, all its UTF-8 bytes; it took one place on
// the screen.
void EraseLastCharacter(LineEditor& editor, std::string& echo) {
    std::size_t from = editor.line.size() - 1;
    while (from > 0 && IsUtf8Continuation(static_cast<unsigned char>(editor.line[from]))) {
        --from;
    }
    editor.line.erase(from);
    --editor.characters;
    echo += "\b \b";
}

// The character a key byte completes, if any: a Latin-1 byte is one; on a
// UTF-8 terminal the bytes of a sequence are gathered first. A byte that
// cannot belong to a well-formed character is dropped with what came before.
bool CompletesCharacter(LineEditor& editor, unsigned char key, char32_t& character) {
    if (editor.encoding == TextEncoding::Latin1 || key < 0x80) {
        editor.partial.clear();
        character = key;
        return true;
    }
    if (!IsUtf8Continuation(key)) {
        editor.partial.clear();
        if (Utf8SequenceLength(key) != 0) {
            editor.partial.push_back(static_cast<char>(key));
        }
        return false;
    }
    if (editor.partial.empty()) {
        return false;
    }
    editor.partial.push_back(static_cast<char>(key));
    const auto lead = static_cast<unsigned char>(editor.partial[0]);
    if (editor.partial.size() < Utf8SequenceLength(lead)) {
        return false;
    }
    std::size_t at = 0;
    const bool whole = NextUtf8Character(editor.partial, at, character);
    editor.partial.clear();
    return whole;
}

} // namespace

bool OpenConsole(int& sysError) {
    InstallSignalHandlers();
    SetHangUpLine(ReportText(kHangUpMessage));
    const int fd = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        sysError = errno;
        return false;
    }
    TheConsole.readFd = fd;
    TheConsole.writeFd = fd;
    TheConsole.ownsFd = true;
    TheConsole.editor.encoding = LocaleTextEncoding();
    MakeRaw(fd);
    return true;
}

void OpenConsoleOn(int readFd, int writeFd) {
    TheConsole.readFd = readFd;
    TheConsole.writeFd = writeFd;
    TheConsole.ownsFd = false;
    TheConsole.pending.clear();
    TheConsole.editor = LineEditor{};
    TheConsole.editor.encoding = LocaleTextEncoding();
    breakSignalled = 0;
    MakeRaw(readFd);
}

void RestoreConsole() {
    if (TheConsole.raw) {
        rawTerminalFd = -1;
        RestoreTerminal();
        TheConsole.raw = false;
    }
}

void ActOnBreakRequest() {
    if (!GatherKeysAndActOnBreak() && TheConsole.pending.empty()) {
        EndOnHangUp();
    }
}

Outcome ReadPipeWhole(ByteFile& file, std::int64_t limit, PipeReading& reading) {
    for (;;) {
        const Outcome read = ReadFromPipe(file, limit, TheConsole.readFd, reading);
        if (read.code != 0 || reading.ended || reading.tooLong) {
            return read;
        }
        // Keys typed meanwhile are kept for the first question; with the
        // terminal gone nothing could be asked.
        if (!GatherKeysAndActOnBreak()) {
            EndOnHangUp();
        }
    }
}

bool BreakRequested() {
    return breakSignalled != 0;
}

void ConsoleWrite(std::string_view text) {
    WriteRaw(text);
    ActOnBreakRequest();
}

void BreakRun() {
    if (TheConsole.raw) {
        tcflush(TheConsole.readFd, TCIFLUSH);
    }
    TheConsole.pending.clear();
    if (TheConsole.writeFd >= 0) {
        const char text[] = "^C\r\n";
        [[maybe_unused]] const ssize_t ignored = write(TheConsole.writeFd, text, sizeof text - 1);
    }
    EndRun(kExitBreak);
}

void ClearLine(LineEditor& editor) {
    editor.line.clear();
    editor.characters = 0;
    editor.partial.clear();
}

KeyResult EditLine(LineEditor& editor, unsigned char key, std::string& echo) {
    if (key == kCtrlC) {
        editor.escapeState = kNoEscape;
        return KeyResult::Break;
    }
    const bool afterCr = editor.lastWasCr;
    editor.lastWasCr = false;

    // Inside an escape sequence every byte is consumed; a control key ends the
    // sequence and then counts as itself.
    if (editor.escapeState != kNoEscape && key >= 0x20 && key != kDelete) {
        if (editor.escapeState == kAfterEscape) {
            editor.escapeState = key == '[' ? kInCsi : key == 'O' ? kInSs3 : kNoEscape;
        } else if (editor.escapeState == kInSs3 || (key >= 0x40 && key <= 0x7E)) {
            editor.escapeState = kNoEscape;
        }
        return KeyResult::Continue;
    }
    editor.escapeState = kNoEscape;

    if (key == kEscape) {
        editor.escapeState = kAfterEscape;
        return KeyResult::Continue;
    }
    if (key == kReturn) {
        editor.lastWasCr = true;
        echo += "\r\n";
        return KeyResult::LineDone;
    }
    if (key == kLineFeed) {
        if (afterCr) {
            return KeyResult::Continue; // the LF of a CR LF pair
        }
        echo += "\r\n";
        return KeyResult::LineDone;
    }
    if (key < 0x20 || key == kDelete) {
        editor.partial.clear(); // a control key ends a character cut short
    }
    if (key == kBackspace || key == kDelete) {
        if (!editor.line.empty()) {
            EraseLastCharacter(editor, echo);
        }
        return KeyResult::Continue;
    }
    if (key == kCtrlZ) {
        return KeyResult::Suspend;
    }
    if (key == kCtrlU) {
        while (!editor.line.empty()) {
            EraseLastCharacter(editor, echo);
        }
        return KeyResult::Continue;
    }
    if (key < 0x20) {
        return KeyResult::Continue; // every other control key
    }
    char32_t character = 0;
    if (!CompletesCharacter(editor, key, character)) {
        return KeyResult::Continue;
    }
    // A character the calculator lacks is not taken, like an arrow key.
    unsigned char code = 0;
    if (CalculatorCodeOf(character, code) != CalculatorCharacter::Stored ||
        editor.characters >= kAnswerLineLimit) {
        return KeyResult::Continue;
    }
    const std::size_t from = editor.line.size();
    AppendUtf8(editor.line, character);
    ++editor.characters;
    // Echoed as the terminal sent it.
    if (editor.encoding == TextEncoding::Utf8) {
        echo.append(editor.line, from);
    } else {
        echo.push_back(static_cast<char>(key));
    }
    return KeyResult::Continue;
}

bool ParseNumberWord(std::string_view word, std::int16_t& value) {
    std::size_t at = 0;
    bool negative = false;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) {
        negative = word[at] == '-';
        ++at;
    }
    const bool hexadecimal = at < word.size() && word[at] == '$';
    if (hexadecimal) {
        ++at;
    }
    if (at == word.size()) {
        return false; // a sign or "$" without digits
    }
    const std::uint64_t base = hexadecimal ? 16 : 10;
    // Decimal numbers run from -2147483648 to 2147483647; hexadecimal ones fit in 32 bits.
    const std::uint64_t largest =
        hexadecimal ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        std::uint64_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return false;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > largest) {
            return false;
        }
    }
    const std::uint64_t number = negative ? (~magnitude + 1) : magnitude;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
    return true;
}

std::string AskText(std::string_view prompt) {
    BeginQuestion(prompt);
    return ReadAnswerLine();
}

Outcome AskNumber(std::string_view prompt, std::int16_t& value) {
    BeginQuestion(prompt);
    for (;;) {
        const std::string line = ReadAnswerLine();
        std::size_t from = 0;
        while (from < line.size() && static_cast<unsigned char>(line[from]) <= 32) {
            ++from;
        }
        if (from == line.size()) {
            continue; // a blank line: the next one is read, without a new prompt
        }
        std::size_t to = from;
        while (to < line.size() && static_cast<unsigned char>(line[to]) > 32) {
            ++to;
        }
        // Only the first 32 characters of the word count; the rest of the line is discarded.
        std::size_t end = from;
        for (std::size_t counted = 0; end < to && counted < kNumberWordLimit; ++counted) {
            char32_t character = 0;
            if (!NextUtf8Character(line, end, character)) {
                ++end; // a byte that is no whole character counts as one
            }
        }
        static std::string word;
        word = line.substr(from, end - from);
        if (ParseNumberWord(word, value)) {
            return Outcome{};
        }
        Outcome failed;
        failed.code = kCodeNotANumber;
        failed.action = "take as a number the answer";
        failed.subject = word;
        failed.detail = "write a whole number, such as 3, -90 or $5A";
        return failed;
    }
}
