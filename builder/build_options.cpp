// SPDX-License-Identifier: GPL-2.0-or-later
// Reading vt_build's command line.

#include "builder/build_options.hpp"

#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "console/number_word.hpp"
#include "picture/threshold.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Turns the command line into a BuildOptions in one pass from left to right, and ends the run at
// the first argument it can't accept. Option values go through small readers that split text,
// parse numbers and give back typed values; Keep then stores each beside the text it was typed as.
// The readers report a bad value by calling RefuseOption, which doesn't return, so their callers
// use the results without testing them. What is required is checked only after the last argument,
// because options may come in any order.
constexpr const char* kHelp =
    "usage: vt_build PICTURE [--like TRACK.89s] [--name NAME]\n"
    "                [--segments X1,Y1,X2,Y2/X1,Y1,X2,Y2/X1,Y1,X2,Y2/X1,Y1,X2,Y2]\n"
    "                [--start X,Y] [--laps N] [--angle DEGREES] [--comment TEXT]\n"
    "                [--threshold[=PERCENT]] [--invert] [-o OUTPUT.89s] [--quiet]\n"
    "       vt_build --help | --version\n"
    "Makes a Vantrel track from a two-colour picture, without a window or questions:\n"
    "the very file vt_conv writes for the same picture, placement and answers.\n"
    "  --like TRACK.89s   take the name, segments, start, laps, angle and comment\n"
    "                     from this track; each option below overrides its field\n"
    "  --name NAME        the track's name; its first 8 characters are kept\n"
    "                     (default: the picture's file name without its extension)\n"
    "  --segments ...     the two ends of each of the four segments, X1,Y1,X2,Y2,\n"
    "                     the segments apart by \"/\"; the fourth is drawn into the track\n"
    "  --start X,Y        the car's start position\n"
    "  --laps N           laps in a race (default 1)\n"
    "  --angle DEGREES    the start angle (default 0)\n"
    "  --comment TEXT     shown on the calculator's VAR-LINK screen, up to 126\n"
    "                     characters (default: none)\n"
    "  -o FILE            write the track to FILE (default: NAME.89s in the current\n"
    "                     folder); FILE may be the --like track, which is replaced\n"
    "  --threshold[=PERCENT]  take a picture of many colours (an anti-aliased\n"
    "                     drawing) in two: each pixel by its grey level, dark below\n"
    "                     PERCENT % (0 to 100, default 50); the marked colour is the\n"
    "                     bottom-left pixel's side\n"
    "  --invert           the other way round: the bottom-left pixel's colour (or\n"
    "                     side) is cleared and every other pixel marked, for a drawing\n"
    "                     whose walls are not the bottom-left pixel's colour; the\n"
    "                     columns that widen the picture stay marked\n"
    "  --quiet            no line on success\n"
    "Positions are the top-left corner of the pointer's 8 x 8 square, in picture\n"
    "pixels: X from 0 to the width - 8, Y from 0 to the height - 8, as vt_inspect\n"
    "shows them. Numbers are decimal (3, -90) or hexadecimal after a $ ($5A), up to\n"
    "32 bits; of laps and the angle only the low 16 bits are kept. Without --like,\n"
    "--segments and --start are needed.\n";

// SegmentsOf writes two points for each segment, indexes 0 to 7, so TypedSegments must have room
// for eight.
constexpr std::size_t kSegmentCount = 4;
constexpr std::size_t kSegmentNumbers = 4; // x1, y1, x2, y2
constexpr std::size_t kStartNumbers = 2;   // x, y

// Empty parts are kept, so n separators give n + 1 parts: "1,,2" gives "1", "" and "2", and an
// empty text gives one empty part. The count checks in the callers rely on this to notice a stray
// separator. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        // With no separator left, at is npos and substr takes the whole rest, so the last part is
        // stored before the return.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        // When the separator was the last character this leaves an empty text, and the next round
        // stores it as a final empty part.
        text.remove_prefix(at + 1);
    }
}

[[noreturn]] void RefuseNotANumber(std::string_view word, const std::string& typed) {
    RefuseOption(typed + ": " + Quoted(word) + " is not a whole number such as 3, -90 or $5A");
}

// Laps and the angle keep their low 16 bits, as the questions do.
std::int16_t NumberOf(std::string_view word, const std::string& typed) {
    std::int16_t value = 0;
    if (!ParseNumberWord(word, value)) {
        RefuseNotANumber(word, typed);
    }
    return value;
}

// count numbers apart by commas, each kept whole: they are positions, checked
// against the picture before they are cut to 16 bits.
std::vector<std::int64_t> PositionsOf(std::string_view text, std::size_t count, const char* form,
                                      const std::string& typed) {
    const std::vector<std::string_view> words = SplitAt(text, ',');
    // Checked before any number is read, so "20,50,7" for a start is answered with the expected
    // form. It also guarantees that the callers' fixed indexes into the result exist.
    if (words.size() != count) {
        RefuseOption(typed + ": give " + form);
    }
    std::vector<std::int64_t> numbers;
    for (const std::string_view word : words) {
        // 64 bits wide, so 65541 stays 65541 and can be found to lie outside the picture; its low
        // 16 bits alone would be 5, which looks like a good position.
        std::int64_t value = 0;
        if (!ParseWholeNumberWord(word, value)) {
            RefuseNotANumber(word, typed);
        }
        numbers.push_back(value);
    }
    return numbers;
}

// Splits twice: at "/" into segments, then each segment at "," through PositionsOf. Both levels
// pass the same form text, so a wrong count of either kind gets the same message.
TypedSegments SegmentsOf(std::string_view text, const std::string& typed) {
    constexpr const char* kForm = "four segments X1,Y1,X2,Y2 apart by \"/\"";
    const std::vector<std::string_view> groups = SplitAt(text, '/');
    if (groups.size() != kSegmentCount) {
        RefuseOption(typed + ": give " + kForm);
    }
    TypedSegments ends{};
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        const std::vector<std::int64_t> n = PositionsOf(groups[i], kSegmentNumbers, kForm, typed);
        // Segment i fills places 2i and 2i + 1: the third group, i = 2, goes to 4 and 5.
        ends[2 * i] = TypedPoint{n[0], n[1]};
        ends[2 * i + 1] = TypedPoint{n[2], n[3]};
    }
    return ends;
}

TypedPoint StartOf(std::string_view text, const std::string& typed) {
    const std::vector<std::int64_t> n = PositionsOf(text, kStartNumbers, "the start as X,Y", typed);
    return TypedPoint{n[0], n[1]};
}

// The optional itself records that an option was given, so an empty name still counts and a second
// --name is refused, even with the same text. The value is parsed before the call, so a bad
// repeated value is reported as bad, not as a repeat. Value is deduced from both the field and the
// argument, so a reader must return exactly the field's type.
template <typename Value>
void Keep(std::optional<GivenOption<Value>>& field, Value value, const std::string& typed,
          std::string_view option) {
    if (field.has_value()) {
        RefuseOption(std::string(option) + " is given twice");
    }
    field = GivenOption<Value>{std::move(value), typed};
}

[[noreturn]] void Answer(const std::string& text) {
    PutStandardOutput(text);
    EndRun(kStatusDone);
}

// A file name the system would refuse or change is refused before any work,
// by the rule it breaks.
void RefuseBrokenNameRule(const std::string& path, const std::string& typed) {
    const NameRule broken = BrokenNameRule(path);
    // Empty words mean that no rule is broken.
    if (!broken.words.empty()) {
        RefuseOption(typed + ": " + broken.words);
    }
}

} // namespace

// Callers depend on this never returning: code after a failed check goes on as if the check had
// passed.
void RefuseOption(const std::string& problem) {
    ReportLine(problem + kSeeHelp);
    EndRun(kStatusBadOption);
}

// Since the first decisive argument ends the run, --help after an unknown option is never reached,
// while --help before it is answered.
BuildOptions ReadBuildOptions(int argc, char** argv) {
    BuildOptions options;
    bool optionsEnded = false; // after "--" every argument is the picture
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" counts as a picture name, and after "--" so does a name that begins with a
        // dash, or a second "--".
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!options.picture.empty()) {
                RefuseOption("give one picture, not " + Quoted(options.picture) + " and " +
                             Quoted(argument));
            }
            // An empty options.picture means none was given yet, so an empty name can't be stored
            // as one.
            if (argument.empty()) {
                RefuseOption("the picture's name is empty");
            }
            options.picture = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            Answer(kHelp + ManualLine("vt_build"));
        }
        if (argument == "--version") {
            Answer("vt_build " VT_VERSION "\n");
        }
        if (argument == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (argument == "--invert") {
            if (options.invert) {
                RefuseOption("--invert is given twice");
            }
            options.invert = true;
            continue;
        }
        // Its value is optional, so it comes only after "=".
        if (IsThresholdOption(argument)) {
            std::string problem;
            // Only this argument is read. In "--threshold 40 a.bmp" the 40 is taken as the
            // picture, and a.bmp is then refused as a second one.
            const std::optional<int> percent = ReadThresholdOption(argument, problem);
            if (!percent.has_value()) {
                RefuseOption(problem);
            }
            if (options.threshold.has_value()) {
                RefuseOption("--threshold is given twice");
            }
            options.threshold = percent;
            continue;
        }
        // The value follows as the next argument, or after "=" in the same one.
        const std::size_t equals = argument.find('=');
        // Only the first "=" divides: "--comment=a=b" gives the value "a=b". Without one, equals
        // is npos and the whole argument is the option.
        const std::string option = argument.substr(0, equals);
        std::string value;
        const bool known = option == "--like" || option == "--name" || option == "--segments" ||
                           option == "--start" || option == "--laps" || option == "--angle" ||
                           option == "--comment" || option == "-o";
        if (!known) {
            // The bare flags were handled above by exact match, so one gets here only with
            // something attached, as in "--quiet=1".
            const bool flag = option == "--quiet" || option == "--invert" || option == "--help" ||
                              option == "--version";
            RefuseOption(flag ? option + " takes no value"
                              : "unknown option " + EscapedText(option));
        }
        // "--name=" gives an empty value here and doesn't reach for the next argument.
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets "--angle -90" work;
            // "--name --quiet" likewise names the track "--quiet". Advancing i keeps the loop from
            // reading the value again as an argument.
            value = argv[++i];
        } else {
            RefuseOption(option + " needs a value");
        }
        // As messages show it: every byte the user typed escaped.
        const std::string typed = EscapedText(option + " " + value);
        // A name or a comment may be empty, as at the questions; nothing else may.
        if (value.empty() && (option == "--like" || option == "-o")) {
            RefuseOption(option + " needs a file name");
        }
        // --like and -o were dealt with just above, so this concerns the segments, the start, the
        // laps and the angle.
        if (value.empty() && option != "--name" && option != "--comment") {
            RefuseOption(option + " needs a value");
        }
        if (option == "--like") {
            Keep(options.like, value, typed, option);
        } else if (option == "-o") {
            // Runs before Keep, so a name that breaks a rule is reported ahead of a repeated -o.
            RefuseBrokenNameRule(value, typed);
            Keep(options.output, value, typed, option);
        } else if (option == "--name") {
            Keep(options.name, value, typed, option);
        } else if (option == "--comment") {
            Keep(options.comment, value, typed, option);
        } else if (option == "--segments") {
            Keep(options.segments, SegmentsOf(value, typed), typed, option);
        } else if (option == "--start") {
            Keep(options.start, StartOf(value, typed), typed, option);
        } else if (option == "--laps") {
            Keep(options.laps, NumberOf(value, typed), typed, option);
        } else {
            // Reached by elimination for --angle. An option added to the known list without its
            // own branch would land here and be read as the angle.
            Keep(options.angle, NumberOf(value, typed), typed, option);
        }
    }
    if (options.picture.empty()) {
        RefuseOption("no picture given");
    }
    // Tested for presence only: any --like satisfies this and the start check below, before the
    // track's contents play a part.
    if (!options.like.has_value() && !options.segments.has_value()) {
        RefuseOption("--segments is needed when no --like track gives them");
    }
    if (!options.like.has_value() && !options.start.has_value()) {
        RefuseOption("--start is needed when no --like track gives it");
    }
    // Fields that weren't given stay empty, so the caller can tell them from given ones and choose
    // the --like track's value or a default.
    return options;
}
