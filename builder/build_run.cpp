// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build's run. Each field of the track comes from its option when one is
// given, else from the --like track, else from its default; a bad value is
// refused with status 64 when an option gave it and 65 when the track did.

#include "builder/build_run.hpp"

#include "base/bytefile.hpp"
#include "base/calculator_text.hpp"
#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "base/track_layout.hpp"
#include "conversion/run.hpp"
#include "conversion/sequence.hpp"
#include "conversion/track_text.hpp"
#include "inspect/inspect.hpp"
#include "picture/picture.hpp"
#include "trackfile/trackfile.hpp"

#include <string>
#include <vector>

namespace {

enum class Source { Option, LikeTrack, Default };

// A field's value and where it came from: the option as typed, or the track.
template <typename Value> struct Field {
    Value value{};
    Source source = Source::Default;
    std::string from; // the option as typed, the --like track's name in quotes, or the default's
};

struct BuildFields {
    Field<std::string> name; // before the cut to 8 characters
    Field<TypedSegments> segments;
    Field<TypedPoint> start;
    Field<std::int16_t> laps{kDefaultLaps, Source::Default, "the default"};
    Field<std::int16_t> angle{kDefaultAngle, Source::Default, "the default"};
    Field<std::string> comment;
};

// The option's value when given, else what the track holds when there is one.
template <typename Value>
Field<Value> Take(const std::optional<GivenOption<Value>>& option, const TrackReport* like,
                  const Value& fromLike, const std::string& likePath, Field<Value> fallback) {
    if (option.has_value()) {
        return Field<Value>{option->value, Source::Option, option->typed};
    }
    if (like != nullptr) {
        return Field<Value>{fromLike, Source::LikeTrack, likePath};
    }
    return fallback;
}

[[noreturn]] void RefuseField(Source source, const std::string& problem) {
    if (source == Source::LikeTrack) {
        RefuseInput(problem);
    }
    RefuseOption(problem);
}

// A picture that comes through a pipe is read whole first.
void OpenPicture(Run& run, const std::string& path) {
    ByteFile& picture = run.conversion.picture;
    Outcome opened = OpenForReading(picture, path);
    if (opened.code == 0 && picture.kind == FileKind::Pipe) {
        opened = ReadPipedPicture(run.console, picture);
    }
    if (opened.code != 0) {
        ReportLine("cannot open " + Quoted(path) + ": " + ReasonOf(opened));
        EndRun(opened.code);
    }
}

// The track read and checked as vt_inspect checks it; a damaged one is refused
// with its first failed check.
TrackReport ReadLikeTrack(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    int sysError = 0;
    if (!ReadTrackFile(path, bytes, problem, sysError)) {
        if (sysError != 0) {
            ReportLine(problem);
            EndRun(CodeForSystemError(sysError, path));
        }
        RefuseInput(problem);
    }
    TrackReport report = CheckTrack(bytes, 0);
    // A name or comment at fault is refused only when it is taken (StoredText),
    // with the option that gives it anew.
    const CheckResult* first = FirstFailureBesideTexts(report);
    if (first != nullptr) {
        RefuseInput(Quoted(path) + " is not a sound track: at offset " +
                    std::to_string(first->offset) + ", " + first->field + ": expected " +
                    first->expected + ", found " + first->found +
                    " (vt_inspect lists every check); give every field as an option instead");
    }
    return report;
}

// The picture's file name without its folder and extension.
std::string PictureBaseName(const std::string& path) {
    std::string base(FileNameOf(path));
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return base;
}

// A text of the command line, in the locale's encoding, as UTF-8.
std::optional<GivenOption<std::string>>
AsUtf8(const std::optional<GivenOption<std::string>>& option) {
    if (!option.has_value()) {
        return option;
    }
    GivenOption<std::string> converted = *option;
    converted.value = TextAsUtf8(option->value, CommandLineEncoding());
    return converted;
}

BuildFields TakeFields(const BuildOptions& options, const TrackReport* like,
                       const std::string& picturePath) {
    const std::string likePath = options.like.has_value() ? Quoted(options.like->value) : "";
    TrackReport none;
    const TrackReport& track = like != nullptr ? *like : none;
    BuildFields fields;
    // Options and file names are in the locale's encoding and become UTF-8
    // here; the track's texts are the calculator's codes, kept as they are.
    fields.name =
        Take(AsUtf8(options.name), like, track.name, likePath,
             Field<std::string>{TextAsUtf8(PictureBaseName(picturePath), CommandLineEncoding()),
                                Source::Default, "the picture's file name"});
    TypedSegments likeEnds{};
    for (std::size_t i = 0; i < track.segments.size(); ++i) {
        const Segment& s = track.segments[i];
        likeEnds[2 * i] = TypedPoint{s.x1, s.y1};
        likeEnds[2 * i + 1] = TypedPoint{s.x2, s.y2};
    }
    fields.segments = Take(options.segments, like, likeEnds, likePath, {});
    const TypedPoint likeStart{StartPixels(track.startX), StartPixels(track.startY)};
    fields.start = Take(options.start, like, likeStart, likePath, {});
    fields.laps = Take(options.laps, like, track.laps, likePath, fields.laps);
    fields.angle = Take(options.angle, like, track.startAngle, likePath, fields.angle);
    fields.comment = Take(AsUtf8(options.comment), like, track.comment, likePath, {});
    return fields;
}

// The text as stored, or the refusal that says where the bad text came from.
// A name taken from the track is also the file's name unless -o gives another.
TrackTextForms StoredText(TrackText kind, const Field<std::string>& field, bool namesFile) {
    TrackTextForms stored;
    std::string problem;
    const bool kept = field.source == Source::LikeTrack
                          ? KeptTrackCodes(kind, field.value, namesFile, stored, problem)
                          : StoredTrackText(kind, field.value, stored, problem);
    if (!kept) {
        std::string message = field.from + ": " + problem;
        if (field.source != Source::Option) {
            // Only a name that cannot name a file is made good by another file name.
            std::string unused;
            const bool folder = field.source == Source::LikeTrack &&
                                KeptTrackCodes(kind, field.value, false, stored, unused);
            message += std::string("; ") + (kind == TrackText::Comment ? kGiveComment
                                            : folder                   ? kGiveFileName
                                                                       : kGiveName);
        }
        RefuseField(field.source, message);
    }
    return stored;
}

constexpr const char* kStartName = "the start position";

// The picture's own size, and the track's when it is widened to whole bytes.
std::string PictureSize(const Conversion& c) {
    std::string size =
        std::to_string(c.format.width) + " x " + std::to_string(c.format.height) + " pixels";
    if (c.format.trackWidth != c.format.width) {
        size += ", " + std::to_string(c.format.trackWidth) + " x " +
                std::to_string(c.format.height) + " widened to whole bytes";
    }
    return size;
}

struct NamedPosition {
    std::string name;
    TypedPoint at;
};

std::vector<NamedPosition> SegmentEnds(const TypedSegments& ends) {
    std::vector<NamedPosition> named;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        named.push_back({std::string(i % 2 == 0 ? "the first" : "the second") + " end of segment " +
                             std::to_string(i / 2 + 1),
                         ends[i]});
    }
    return named;
}

// The placement keeps the pointer's square on the picture: a position is its
// top-left corner, from 0 to the width - 8 and the height - 8.
void RefuseOutsidePicture(const std::vector<NamedPosition>& positions, Source source,
                          const std::string& from, const Conversion& c) {
    // The track is the picture widened to whole bytes; so is the placement.
    const std::int64_t right = c.format.trackWidth - kPointerSquareSize;
    const std::int64_t bottom = c.format.height - kPointerSquareSize;
    for (const NamedPosition& p : positions) {
        if (p.at.x >= 0 && p.at.y >= 0 && p.at.x <= right && p.at.y <= bottom) {
            continue;
        }
        const std::string where = p.name + " (" + std::to_string(p.at.x) + ", " +
                                  std::to_string(p.at.y) + ") lies outside " +
                                  Quoted(c.picture.shownName) + " (" + PictureSize(c) +
                                  "), whose positions run from 0 to " + std::to_string(right) +
                                  " across and 0 to " + std::to_string(bottom) + " down";
        std::string message = from + ": " + where;
        if (source != Source::Option) {
            message += std::string("; ") + (p.name == kStartName ? kGiveStart : kGiveSegments);
        }
        RefuseField(source, message);
    }
}

// A start the track cannot keep (it keeps the start in 1/64 pixels in 16
// bits) would be stored as another place: it is never written.
void RefuseUnstorableStart(const Field<TypedPoint>& start) {
    const std::string problem = StartPositionProblem(start.value.x, start.value.y);
    if (!problem.empty()) {
        RefuseField(
            start.source,
            start.from + ": " + problem +
                (start.source != Source::Option ? std::string("; ") + kGiveStart : std::string()));
    }
}

// Positions taken from a track made from a picture of another size are kept
// when they still fit, and the user is told.
void RefuseMisplaced(const BuildFields& fields, const Conversion& c, const TrackReport* like,
                     const std::string& likePath) {
    RefuseOutsidePicture(SegmentEnds(fields.segments.value), fields.segments.source,
                         fields.segments.from, c);
    RefuseOutsidePicture({{kStartName, fields.start.value}}, fields.start.source, fields.start.from,
                         c);
    RefuseUnstorableStart(fields.start);
    const bool placementFromLike =
        fields.segments.source == Source::LikeTrack || fields.start.source == Source::LikeTrack;
    if (placementFromLike &&
        (like->width != c.format.trackWidth || like->height != c.format.height)) {
        const bool widened = c.format.trackWidth != c.format.width;
        ReportLine("note: " + Quoted(c.picture.shownName) + " is " + PictureSize(c) +
                   (widened ? ", and " : " and ") + Quoted(likePath) + " was made for " +
                   std::to_string(like->width) + " x " + std::to_string(like->height) +
                   ": its positions still fit the picture and are kept");
    }
}

// A position checked to lie on the picture, as the track keeps it.
std::int16_t Short(std::int64_t position) {
    return static_cast<std::int16_t>(position);
}

// A file name made of the track's name, which the system would refuse or
// change, is refused by the rule it breaks (an -o that does is refused as it
// is read).
void RefuseBrokenNameRule(const std::string& path, const Field<std::string>& name) {
    const NameRule broken = BrokenNameRule(path);
    if (!broken.words.empty()) {
        RefuseField(name.source, name.from + ": " + broken.words +
                                     (name.source == Source::Option ? "" : "; give -o or --name"));
    }
}

// Writing over the picture would lose the drawing itself.
void RefuseOverwritingPicture(const Conversion& c, const std::string& picturePath) {
    if (TrackWouldReplacePicture(c)) {
        RefuseOption("the track would be written over the picture " + Quoted(picturePath) +
                     " itself: give another -o or --name");
    }
}

} // namespace

void RunBuild(Run& run, const BuildOptions& options) {
    Conversion& c = run.conversion;
    OpenPicture(run, options.picture);
    c.threshold = options.threshold;
    c.invert = options.invert;
    RefuseUnconvertiblePicture(run);

    TrackReport like;
    const bool haveLike = options.like.has_value();
    if (haveLike) {
        like = ReadLikeTrack(options.like->value);
    }
    const BuildFields fields = TakeFields(options, haveLike ? &like : nullptr, options.picture);
    const TrackTextForms name =
        StoredText(TrackText::Name, fields.name, !options.output.has_value());
    c.trackName = name.codes;
    c.named = true;
    c.answers.comment = StoredText(TrackText::Comment, fields.comment, false).codes;
    RefuseMisplaced(fields, c, haveLike ? &like : nullptr, haveLike ? options.like->value : "");
    c.trackPath = options.output.has_value() ? options.output->value : TrackFileName(name.utf8);
    if (!options.output.has_value()) {
        RefuseBrokenNameRule(c.trackPath, fields.name);
    }
    RefuseOverwritingPicture(c, options.picture);

    // Every position lies on the picture now, so each fits the track's 16 bits.
    const TypedSegments& ends = fields.segments.value;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
        c.segments[i] = Segment{Short(ends[2 * i].x), Short(ends[2 * i].y),
                                Short(ends[2 * i + 1].x), Short(ends[2 * i + 1].y)};
    }
    c.start = StartPoint{Short(fields.start.value.x), Short(fields.start.value.y)};
    c.placed = true;
    c.answers.laps = fields.laps.value;
    c.answers.startAngle = fields.angle.value;
    c.answered = true;
    c.inWindow = false;
    ContinueConversion(run);

    if (!options.quiet) {
        ReportLine(WrittenTrackSummary(c.trackPath, c.width, c.height));
    }
}
