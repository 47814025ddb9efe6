// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's way into the core: a few plain C functions that the page's
// JavaScript calls. The files the user chooses are written into the page's
// in-memory file system, and the track is made by vt_build's own run from
// them, so the page and vt_build give the same bytes and the same refusals
// for the same picture, placement and answers. Each answer is one JSON text,
// valid until the next call; the lines in words a run reports reach the page
// through standard error, and are given in the answer, in the page's words.

#include "base/bytefile.hpp"
#include "base/calculator_text.hpp"
#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"
#include "builder/build_options.hpp"
#include "builder/build_run.hpp"
#include "console/number_word.hpp"
#include "conversion/run.hpp"
#include "conversion/sequence.hpp"
#include "conversion/track_text.hpp"
#include "inspect/inspect.hpp"
#include "picture/picture.hpp"
#include "placement/placement.hpp"
#include "surface/cell_bits.hpp"
#include "surface/line_walk.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <emscripten/emscripten.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The chosen picture and the earlier track lie in folders of their own, each
// under its own name, so that the programs' words name them as the user
// knows them; the track is written apart and read back whole.
constexpr const char* kPictureFolder = "/page/picture";
constexpr const char* kLikeFolder = "/page/like"; // when the picture has the track's name
constexpr const char* kTrackPath = "/page/out/track.89s";
// Where the page's script puts a chosen picture's bytes, as they are, for the
// next load to take under the picture's name.
constexpr const char* kIncomingFolder = "/page/incoming";
constexpr const char* kIncomingPath = "/page/incoming/picture";

// The largest picture the page shows: its view is drawn at the picture's own
// size, four bytes a pixel, and the marked pixels are handed over one byte a
// pixel. A larger one is refused before it is read.
constexpr std::int64_t kMostShownPixels = std::int64_t{1} << 26; // 8192 x 8192

// What the page keeps between its calls: the picture chosen and the earlier
// track, the answer last given and the blocks the page's script reads after
// a call. A conversion's own state is its run's, made for each call that
// converts and gone at its end.
struct PageState {
    std::string pictureName;          // in kPictureFolder; empty before the first picture
    bool invert = false;              // its two colours swapped, for the tracks made of it
    std::string likeName;             // the earlier track's name; empty when none is given
    std::vector<std::uint8_t> like;   // its bytes, written beside the picture for each track made
    std::string answer;               // the last answer's JSON text
    std::vector<std::uint8_t> marked; // the shown picture: 1 for each marked pixel
    std::vector<std::uint8_t> track;  // the last track made
    std::vector<std::int32_t> wall;   // x, y of each pixel of the fourth segment's wall
};

PageState page;

// Removes a file written for one conversion only (the earlier track), however
// the conversion ends; none when the path is empty.
struct RemoveFileAtTheEnd {
    const std::string& path;
    ~RemoveFileAtTheEnd() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
};

const char* Answer(const nlohmann::json& answer) {
    // A text given with a lone surrogate (which the page's strings may hold)
    // is not UTF-8; its words are still shown, the bad bytes replaced.
    page.answer = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return page.answer.c_str();
}

// The advice of the programs' lines that names their command lines' options,
// and what the page says instead: the page's own fields, or nothing where
// the page has none yet.
struct PageWording {
    std::string programs;
    std::string page;
};

const PageWording kPageWordings[] = {
    {kSeeHelp, ""},
    {std::string("; ") + kGiveStart, "; place the start anew"},
    {std::string("; ") + kGiveSegments, "; place the segments anew"},
    {std::string("; ") + kGiveFileName, "; give another name"},
    {std::string("; ") + kGiveName, "; give another name"},
    {std::string("; ") + kGiveComment, "; give another comment"},
    {kThresholdAdvice, ""},
};

// A line the run reported, as the page shows it.
std::string InPageWords(std::string line) {
    for (const PageWording& wording : kPageWordings) {
        for (std::size_t at = line.find(wording.programs); at != std::string::npos;
             at = line.find(wording.programs, at + wording.page.size())) {
            line.replace(at, wording.programs.size(), wording.page);
        }
    }
    // A stream check's hint of another width is for vt_inspect's --width.
    for (std::size_t at = line.find(kOtherWidthHint); at != std::string::npos;
         at = line.find(kOtherWidthHint, at)) {
        std::size_t end = at + std::string_view(kOtherWidthHint).size();
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
        line.erase(at, end - at);
    }
    return line;
}

nlohmann::json Refusal(const RunEnded& ended) {
    return nlohmann::json{{"status", ended.status}, {"line", InPageWords(ended.line)}};
}

// A browser gives a file's name without its folder; whatever a name holds
// past a slash is taken, and an empty one named plainly.
std::string FileNamePart(const char* given, const char* fallback) {
    std::string name = given != nullptr ? given : "";
    name = std::string(FileNameOf(name));
    if (name.empty() || name == "." || name == "..") {
        name = fallback;
    }
    return name;
}

void MakeFolder(const char* path) {
    mkdir("/page", 0700);
    mkdir(path, 0700);
}

// False when the in-memory file system cannot take the bytes.
bool WriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    return std::fclose(file) == 0;
}

// A run's work in a run of its own, its end caught as a program's entry
// point catches it; the lines it reported go with the answer, in the page's
// words. The run's surface and files go with it, however it ends; what a
// process's end would undo (an unfinished track) is undone as the run ends,
// for the page goes on.
template <typename Work> nlohmann::json RunOnPage(Work work) {
    nlohmann::json answer;
    std::vector<std::string> lines;
    KeepReportedLines(&lines);
    try {
        Run run;
        answer = work(run);
        answer["status"] = kStatusDone;
    } catch (const RunEnded& ended) {
        answer = Refusal(ended);
    } catch (const std::bad_alloc&) {
        ReportLine("not enough memory to go on: an allocation failed");
        answer = Refusal(RunEnded{kStatusOutOfMemory, LastReportedLine()});
    }
    KeepReportedLines(nullptr);
    UndoRunEffects();
    nlohmann::json shown = nlohmann::json::array();
    for (const std::string& line : lines) {
        shown.push_back(InPageWords(line));
    }
    answer["lines"] = shown;
    return answer;
}

// Removes the picture last loaded, so that no track is made from it.
void DropPicture() {
    if (!page.pictureName.empty()) {
        unlink((std::string(kPictureFolder) + "/" + page.pictureName).c_str());
        page.pictureName.clear();
    }
    page.marked.clear();
    page.marked.shrink_to_fit();
}

// The surface as the page shows it: one byte a pixel, 1 where marked.
void TakeMarkedPixels(const Surface& surface) {
    const std::int32_t width = surface.width;
    const std::int32_t height = surface.height;
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
    std::size_t at = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = StoredRow(surface, y);
        for (std::int32_t x = 0; x < width; ++x) {
            marked[at++] = PixelMarked(row, x) ? 1 : 0;
        }
    }
    page.marked.swap(marked);
}

// A calculator text kept in a track, as the page's form shows it.
std::string TextOfCodes(TrackText kind, const std::string& codes) {
    TrackTextForms text;
    std::string problem;
    // Shown, not a file's name: only what no text may hold is judged here.
    return KeptTrackCodes(kind, codes, false, text, problem) ? text.utf8 : std::string();
}

// A number answer as the programs read one, or the words that say why not.
bool ReadNumber(const char* text, std::int16_t& value, std::string& problem) {
    const std::string word = text != nullptr ? text : "";
    if (ParseNumberWord(word, value)) {
        return true;
    }
    problem = Quoted(word) + " is not a whole number such as 3, -90 or $5A";
    return false;
}

std::optional<GivenOption<std::string>> TextOption(const char* value, const char* field) {
    if (value == nullptr) {
        return std::nullopt;
    }
    return GivenOption<std::string>{value, std::string("the ") + field};
}

std::optional<GivenOption<std::int16_t>> NumberOption(const char* value, const char* field) {
    if (value == nullptr) {
        return std::nullopt;
    }
    std::int16_t number = 0;
    std::string problem;
    if (!ReadNumber(value, number, problem)) {
        ReportLine(std::string("the ") + field + ": " + problem);
        EndRun(kStatusBadOption);
    }
    return GivenOption<std::int16_t>{number, std::string("the ") + field};
}

} // namespace

extern "C" {

// Where the page's script puts a chosen picture's bytes for vt_page_load_picture,
// and how many of its first bytes vt_page_judge_picture judges.
EMSCRIPTEN_KEEPALIVE const char* vt_page_incoming() {
    mkdir("/page", 0700);
    mkdir(kIncomingFolder, 0700);
    return Answer(nlohmann::json{{"path", kIncomingPath}, {"headerLength", kHeaderReadLength}});
}

// Judges a picture by its first bytes and its file's length, before the page
// reads it whole: a header the programs refuse, or a picture larger than the
// page can show, is refused then; the page keeps what it had.
EMSCRIPTEN_KEEPALIVE const char* vt_page_judge_picture(const char* fileName,
                                                       const std::uint8_t* bytes, std::size_t count,
                                                       double fileLength) {
    const std::string name = FileNamePart(fileName, "picture");
    HeaderBytes header;
    header.count = static_cast<std::int64_t>(std::min(count, kHeaderReadLength));
    std::copy_n(bytes, header.count, header.bytes.begin());
    PictureFormat format;
    const std::string reason =
        JudgePictureHeader(header, static_cast<std::int64_t>(fileLength), format);
    if (!reason.empty()) {
        return Answer(Refusal(RunEnded{kStatusBadInput, Quoted(name) + " " + reason}));
    }
    const std::int64_t pixels = std::int64_t{format.width} * format.height;
    if (pixels > kMostShownPixels) {
        return Answer(Refusal(RunEnded{
            kStatusBadInput, Quoted(name) + " is " + std::to_string(format.width) + " x " +
                                 std::to_string(format.height) + " pixels, more than the " +
                                 std::to_string(kMostShownPixels) +
                                 " this page can show at once: make its track with vt_build"}));
    }
    return Answer(nlohmann::json{{"status", kStatusDone}});
}

// The line that says the page could not have the memory for a picture it was
// given (to hold it, or to show it), in the programs' words, and status 203;
// a null name for a text or a placement.
EMSCRIPTEN_KEEPALIVE const char* vt_page_memory_refusal(const char* fileName, int showing) {
    const std::string what = fileName == nullptr
                                 ? "to go on: an allocation failed"
                                 : std::string(showing != 0 ? "to show " : "to hold ") +
                                       Quoted(FileNamePart(fileName, "picture")) + " in the page";
    return Answer(Refusal(RunEnded{kStatusOutOfMemory, "not enough memory " + what}));
}

// The line that says the page could not read a chosen file, with the
// browser's reason.
EMSCRIPTEN_KEEPALIVE const char* vt_page_read_refusal(const char* fileName, const char* reason) {
    return Answer(Refusal(
        RunEnded{kStatusGeneralFailure, "cannot read " + Quoted(FileNamePart(fileName, "picture")) +
                                            ": " + EscapedText(reason != nullptr ? reason : "")}));
}

// Whether a start at (x, y) can be kept in a track: the page refuses the
// click at once, in the programs' words.
EMSCRIPTEN_KEEPALIVE const char* vt_page_start_problem(std::int32_t x, std::int32_t y) {
    return Answer(nlohmann::json{{"problem", StartPositionProblem(x, y)}});
}

// Takes the picture the page's script put at kIncomingPath under its own name,
// reads it as the programs do (its two colours swapped when inverted) and puts
// it on the surface: its size after widening and where its marked pixels lie
// (vt_page_marked), or the refusal. The notes on the picture are reported as
// the run makes them. The picture loaded before is dropped either way.
EMSCRIPTEN_KEEPALIVE const char* vt_page_load_picture(const char* fileName, int invert) {
    DropPicture();
    nlohmann::json answer = RunOnPage([&](Run& run) {
        MakeFolder(kPictureFolder);
        const std::string name = FileNamePart(fileName, "picture");
        chdir(kPictureFolder);
        if (rename(kIncomingPath, name.c_str()) != 0) {
            const int error = errno;
            ReportLine("cannot take " + Quoted(name) + " in the page: " + SystemErrorText(error));
            EndRun(CodeForSystemError(error, name));
        }
        page.pictureName = name;
        page.invert = invert != 0;
        Conversion& c = run.conversion;
        const Outcome opened = OpenForReading(c.picture, name);
        if (opened.code != 0) {
            ReportLine("cannot open " + Quoted(name) + ": " + ReasonOf(opened));
            EndRun(opened.code);
        }
        c.invert = page.invert;
        RefuseUnconvertiblePicture(run);
        ContinueConversion(run); // stops before the name: the picture is on the surface
        TakeMarkedPixels(run.surface);
        return nlohmann::json{{"width", c.width},
                              {"height", c.height},
                              {"pictureWidth", c.format.width},
                              {"coloursInUse", c.format.coloursInUse}};
    });
    unlink(kIncomingPath);
    // A refused picture is not kept: no track is made from it.
    if (answer["status"] != kStatusDone) {
        DropPicture();
    }
    return Answer(answer);
}

// Drops the picture last loaded, when the page cannot show it: no track is
// made from a picture the page does not show.
EMSCRIPTEN_KEEPALIVE void vt_page_drop_picture() {
    DropPicture();
}

// The marked pixels of the picture last loaded: width x height bytes.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vt_page_marked() {
    return page.marked.data();
}

// The pixels of the wall the fourth segment makes, from the corners of its
// two ends' squares as they are placed: the very pixels the track gets, as x,
// y pairs from vt_page_wall_cells. The answer is their number.
EMSCRIPTEN_KEEPALIVE std::size_t vt_page_wall(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                              std::int32_t y2) {
    page.wall.clear();
    WalkLine(x1 + kPointerSquareCentre, y1 + kPointerSquareCentre, x2 + kPointerSquareCentre,
             y2 + kPointerSquareCentre, [](std::int32_t x, std::int32_t y) {
                 page.wall.push_back(x);
                 page.wall.push_back(y);
             });
    return page.wall.size() / 2;
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* vt_page_wall_cells() {
    return page.wall.data();
}

// Reads an earlier track as vt_build --like does; it is kept for the next
// tracks made until another one, or none (a null name), is given.
EMSCRIPTEN_KEEPALIVE const char* vt_page_read_like(const char* fileName, const std::uint8_t* bytes,
                                                   std::size_t length) {
    page.likeName.clear();
    page.like.clear();
    page.like.shrink_to_fit();
    if (fileName == nullptr) {
        return Answer(nlohmann::json{{"status", kStatusDone}});
    }
    return Answer(RunOnPage([&](Run&) {
        MakeFolder(kLikeFolder);
        const std::string name = FileNamePart(fileName, "like.89s");
        const std::string path = std::string(kLikeFolder) + "/" + name;
        if (!WriteWholeFile(path, bytes, length)) {
            unlink(path.c_str());
            ReportLine("not enough memory to hold " + Quoted(name) + " in the page");
            EndRun(kStatusOutOfMemory);
        }
        chdir(kLikeFolder);
        std::vector<std::uint8_t> read;
        std::string problem;
        int sysError = 0;
        const bool wasRead = ReadTrackFile(name, read, problem, sysError);
        unlink(path.c_str());
        if (!wasRead) {
            RefuseInput(problem);
        }
        const TrackReport report = CheckTrack(read, 0);
        if (!report.failures.empty()) {
            const CheckResult& first = report.failures.front();
            RefuseInput(Quoted(name) + " is not a sound track: at offset " +
                        std::to_string(first.offset) + ", " + first.field + ": expected " +
                        first.expected + ", found " + first.found);
        }
        page.likeName = name;
        page.like.swap(read);
        nlohmann::json positions = nlohmann::json::array();
        for (const Segment& s : report.segments) {
            positions.insert(positions.end(), {s.x1, s.y1, s.x2, s.y2});
        }
        positions.push_back(StartPixels(report.startX));
        positions.push_back(StartPixels(report.startY));
        return nlohmann::json{{"name", TextOfCodes(TrackText::Name, report.name)},
                              {"comment", TextOfCodes(TrackText::Comment, report.comment)},
                              {"laps", report.laps},
                              {"angle", report.startAngle},
                              {"positions", positions},
                              {"width", report.width},
                              {"height", report.height}};
    }));
}

// Makes the track from the picture last loaded, as vt_build makes it with the
// options given: a null text is an option not given (taken from the earlier
// track, else its default), positions null the same for the segments and
// the start alike. The bytes are at vt_page_track.
EMSCRIPTEN_KEEPALIVE const char* vt_page_make_track(const char* name, const char* laps,
                                                    const char* angle, const char* comment,
                                                    const std::int16_t* positions) {
    page.track.clear();
    return Answer(RunOnPage([&](Run& run) {
        if (page.pictureName.empty()) {
            ReportLine("no picture given");
            EndRun(kStatusBadOption);
        }
        MakeFolder("/page/out");
        chdir(kPictureFolder);
        BuildOptions options;
        options.picture = page.pictureName;
        // The earlier track lies beside the picture, so that the words name it
        // bare, unless it has the picture's very name.
        // The earlier track is written anew for each track made.
        std::string likePath;
        const RemoveFileAtTheEnd removingLike{likePath};
        if (!page.likeName.empty()) {
            MakeFolder(kLikeFolder);
            likePath = page.likeName == page.pictureName
                           ? std::string(kLikeFolder) + "/" + page.likeName
                           : page.likeName;
            if (!WriteWholeFile(likePath, page.like.data(), page.like.size())) {
                ReportLine("not enough memory to hold " + Quoted(page.likeName) + " in the page");
                EndRun(kStatusOutOfMemory);
            }
            options.like = GivenOption<std::string>{likePath, "the earlier track"};
        }
        options.output = GivenOption<std::string>{kTrackPath, "the track"};
        options.quiet = true;
        options.invert = page.invert;
        options.name = TextOption(name, "name");
        options.comment = TextOption(comment, "comment");
        options.laps = NumberOption(laps, "laps");
        options.angle = NumberOption(angle, "angle");
        if (positions != nullptr) {
            // The segments' ends in turn, then the start: x and y each.
            TypedSegments ends{};
            for (std::size_t i = 0; i < ends.size(); ++i) {
                ends[i] = TypedPoint{positions[2 * i], positions[2 * i + 1]};
            }
            options.segments = GivenOption<TypedSegments>{ends, "the placement"};
            options.start =
                GivenOption<TypedPoint>{TypedPoint{positions[16], positions[17]}, "the placement"};
        }
        RunBuild(run, options);
        ReadWholeFile(kTrackPath, page.track);
        unlink(kTrackPath);
        const TrackReport made = CheckTrack(page.track, 0);
        return nlohmann::json{{"fileName", TrackFileName(TextOfCodes(TrackText::Name, made.name))},
                              {"length", page.track.size()}};
    }));
}

// The bytes of the track last made.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vt_page_track() {
    return page.track.data();
}

// A name (kind 0) or comment (kind 1) checked as the programs check it: what
// the track keeps, or the problem in words.
EMSCRIPTEN_KEEPALIVE const char* vt_page_check_text(int kind, const char* text) {
    TrackTextForms stored;
    std::string problem;
    const bool kept = StoredTrackText(kind == 0 ? TrackText::Name : TrackText::Comment,
                                      text != nullptr ? text : "", stored, problem);
    if (!kept) {
        return Answer(nlohmann::json{{"ok", false}, {"problem", problem}});
    }
    std::vector<int> codes(stored.codes.begin(), stored.codes.end());
    for (int& code : codes) {
        code &= 0xFF;
    }
    return Answer(nlohmann::json{{"ok", true}, {"kept", stored.utf8}, {"codes", codes}});
}

// A number answer read as the programs read one.
EMSCRIPTEN_KEEPALIVE const char* vt_page_check_number(const char* text) {
    std::int16_t value = 0;
    std::string problem;
    if (!ReadNumber(text, value, problem)) {
        return Answer(nlohmann::json{{"ok", false}, {"problem", problem}});
    }
    return Answer(nlohmann::json{{"ok", true}, {"value", value}});
}

// The status line before click 1 to 9, as the window's status strip shows it.
EMSCRIPTEN_KEEPALIVE const char* vt_page_step_text(int click) {
    std::string step = StepText(click);
    step[0] = 'C';
    return Answer(nlohmann::json{{"text", step}});
}

// The page's memory, to see that it stays flat: the wasm heap's whole size
// and the bytes in use in it, and the descriptors open and the bytes held in
// the in-memory file system (which lies outside the heap).
EMSCRIPTEN_KEEPALIVE const char* vt_page_memory() {
    const struct mallinfo info = mallinfo();
    const int open = EM_ASM_INT({ return FS.streams.filter(function(s) { return s; }).length; });
    const int held = EM_ASM_INT({
        var bytes = 0;
        for (var i = 0; i < FS.streams.length; i++) {
            var s = FS.streams[i];
            if (s && s.node && s.node.contents && s.node.contents.length) {
                bytes += s.node.contents.length;
            }
        }
        var walk = function(path) {
            var node = FS.lookupPath(path).node;
            Object.keys(node.contents || {}).forEach(function(name) {
                var child = node.contents[name];
                if (FS.isDir(child.mode)) {
                    walk(path + '/' + name);
                } else if (child.contents && child.contents.length) {
                    bytes += child.contents.length;
                }
            });
        };
        walk('/page');
        return bytes;
    });
    return Answer(nlohmann::json{{"heap", EM_ASM_INT(return HEAP8.length;)},
                                 {"inUse", info.uordblks},
                                 {"openFiles", open},
                                 {"fileBytes", held}});
}

// The window's colours, as [red, green, blue]: the page shows a track as the window does.
EMSCRIPTEN_KEEPALIVE const char* vt_page_colours() {
    const auto rgb = [](const Rgb& c) { return nlohmann::json{c.red, c.green, c.blue}; };
    nlohmann::json segments = nlohmann::json::array();
    for (const Rgb& c : kShownSegments) {
        segments.push_back(rgb(c));
    }
    return Answer(nlohmann::json{{"marked", rgb(kShownMarked)},
                                 {"cleared", rgb(kShownCleared)},
                                 {"segments", segments},
                                 {"start", rgb(kShownStart)}});
}

// Texts the page is given are UTF-8, as a UTF-8 terminal's are.
EMSCRIPTEN_KEEPALIVE void vt_page_start() {
    setenv("LC_ALL", "C.UTF-8", 1);
    SetProgramName("vt_page");
}
}
