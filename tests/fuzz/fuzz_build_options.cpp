// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: vt_build's command line.
//
// The input is the arguments behind the program's name, apart by zero bytes.
// The reader either gives options that name a picture and a placement (or a
// --like track), or ends the run: with status 0 after --help or --version,
// or with 64 and one line that says what is wrong. Every line and every
// option as typed, as messages show them, holds no byte that could act on a
// terminal or break the line: the user's bytes are all escaped.

#include "base/calculator_text.hpp"
#include "base/failure.hpp"
#include "base/report.hpp"
#include "base/status.hpp"
#include "builder/build_options.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Enough arguments for every option twice, and a few more.
constexpr std::size_t kMostArguments = 24;

[[noreturn]] void Fail(const std::string& what, std::string_view text) {
    std::fprintf(stderr, "fuzz_build_options: %s: \"%.*s\"\n", what.c_str(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
}

// UTF-8 without a control (C0, DEL, C1) or a character that reorders the
// line or breaks it: what EscapedText leaves of any text.
void ExpectHarmless(std::string_view text, const char* what) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        if (!NextUtf8Character(text, at, c)) {
            Fail(std::string(what) + " holds a byte that is not UTF-8", text);
        }
        const bool harmful = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E ||
                             c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069);
        if (harmful) {
            Fail(std::string(what) + " holds a character that acts on a terminal", text);
        }
    }
}

template <typename Value>
void ExpectHarmlessTyped(const std::optional<GivenOption<Value>>& option) {
    if (option.has_value()) {
        ExpectHarmless(option->typed, "an option as typed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"vt_build"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(current);
    if (arguments.size() > kMostArguments) {
        return -1; // not added to the corpus
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    try {
        const BuildOptions options =
            ReadBuildOptions(static_cast<int>(arguments.size()), argv.data());
        if (options.picture.empty()) {
            Fail("options without a picture were taken", "");
        }
        if (!options.like.has_value() &&
            (!options.segments.has_value() || !options.start.has_value())) {
            Fail("options without a placement or a --like track were taken", options.picture);
        }
        ExpectHarmlessTyped(options.like);
        ExpectHarmlessTyped(options.output);
        ExpectHarmlessTyped(options.name);
        ExpectHarmlessTyped(options.segments);
        ExpectHarmlessTyped(options.start);
        ExpectHarmlessTyped(options.laps);
        ExpectHarmlessTyped(options.angle);
        ExpectHarmlessTyped(options.comment);
    } catch (const RunEnded& ended) {
        if (ended.status == kStatusDone) {
            return 0; // --help or --version, answered on standard output
        }
        if (ended.status != kStatusBadOption) {
            Fail("the run ended with status " + std::to_string(ended.status), "");
        }
        const std::string& line = LastReportedLine();
        constexpr std::string_view kPointer = " (see vt_build --help)";
        if (line.size() < kPointer.size() ||
            line.compare(line.size() - kPointer.size(), kPointer.size(), kPointer) != 0) {
            Fail("a refusal does not point to --help", line);
        }
        ExpectHarmless(line, "a refusal");
    }
    return 0;
}
