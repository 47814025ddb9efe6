// SPDX-License-Identifier: GPL-2.0-or-later
// Where vt_inspect's pictures go, and the words of what fails there.

#include "inspect/picture_output.hpp"

#include "base/bytefile.hpp"
#include "base/escape.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

namespace {

// Why the picture may not replace the track it is made of.
constexpr const char* kTrackReadWords = "it is the track being read: give the picture another name";

// A refusal of the target, or a failed creation, as vt_inspect has always
// said it: what cannot be written, and what the system refuses to create.
std::string TargetProblem(const PictureOutput& out, const Outcome& failed) {
    const std::string name = Quoted(out.path);
    // The case comes from the refusal recorded in out.file, not from the Outcome, which only
    // supplies the reason. Any value without a case of its own is worded as a failed creation.
    switch (out.file.refusal) {
    case ReplaceRefusal::PlantedLink:
    case ReplaceRefusal::KeptFile:
        return "cannot write " + name + ": " + ReasonOf(failed);
    case ReplaceRefusal::NotAFile:
        return "cannot write " + name + ": " + NotAFileWords(out.file.targetKind) +
               ": give the name of a file, or - for standard output";
    default:
        return "cannot create " + name + ": " + ReasonOf(failed);
    }
}

} // namespace

bool BeginOutput(PictureOutput& out, const std::string& path, const FileIdentity& keep,
                 std::string& problem) {
    // Stored before any check, because TargetProblem and the later failure messages quote it.
    out.path = path;
    if (path == kStandardOutputName) {
        if (StandardOutputIsTerminal()) {
            problem = "standard output is a terminal: send the picture into a file or a pipe";
            return false;
        }
        // No replacement is begun on this route, so WriteOutput and FinishOutput test this flag
        // before they touch out.file.
        out.toStandardOutput = true;
        return true;
    }
    // A name the system would refuse or change is refused by the rule it breaks.
    const NameRule broken = BrokenNameRule(path);
    if (!broken.words.empty()) {
        problem = "cannot write " + Quoted(path) + ": " + broken.words;
        return false;
    }
    const Outcome begun = BeginReplace(out.file, path, keep, kTrackReadWords);
    if (begun.code != 0) {
        problem = TargetProblem(out, begun);
        return false;
    }
    return true;
}

void WriteOutput(PictureOutput& out, const void* data, std::size_t length) {
    // The first error sticks: later blocks are dropped, so a caller may write on and learn of the
    // failure from FinishOutput.
    if (out.error != 0) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (out.toStandardOutput) {
        out.error =
            WriteStandardOutput(std::string_view(reinterpret_cast<const char*>(bytes), length));
        return;
    }
    // The total of the earlier lengths goes with each block: after blocks of 8 and 25 bytes, the
    // third is passed 33.
    out.error = WriteReplacement(out.file, out.written, bytes, length).sysError;
    out.written += static_cast<std::int64_t>(length);
}

std::string WriteProblem(const PictureOutput& out) {
    return "cannot write " +
           (out.toStandardOutput ? std::string("standard output") : Quoted(out.path)) + ": " +
           SystemErrorText(out.error);
}

bool FinishOutput(PictureOutput& out, std::string& problem) {
    // A picture with a failed write must not replace the target, so it is abandoned before
    // FinishReplace is reached.
    if (out.error != 0) {
        problem = WriteProblem(out);
        AbandonOutput(out, problem);
        return false;
    }
    if (out.toStandardOutput) {
        return true;
    }
    const Outcome finished = FinishReplace(out.file);
    if (finished.code == 0) {
        return true;
    }
    // The picture is already in place at this step, so nothing is abandoned: the result is true,
    // and the non-empty problem still makes the run's status a failure.
    if (out.file.failedStep == ReplaceStep::SyncFolder) {
        problem = "cannot write " + Quoted(out.path) + ": " + ReasonOf(finished) +
                  "; the picture is in place, but may not have reached the disk";
        return true;
    }
    // The second check of the target can refuse it as BeginOutput does, so it shares those words.
    problem = out.file.failedStep == ReplaceStep::CheckTargetAgain
                  ? TargetProblem(out, finished)
                  : "cannot write " + Quoted(out.path) + ": " + ReasonOf(finished);
    AbandonOutput(out, problem);
    return false;
}

// Appends to problem, so the caller sets its own words first; WriteTrackPng passes an empty string
// to get the addition alone.
void AbandonOutput(PictureOutput& out, std::string& problem) {
    const std::string unfinished = out.file.temporary;
    const int error = AbandonReplace(out.file);
    if (error != 0) {
        problem += "; the unfinished file " + Quoted(unfinished) +
                   " could not be removed: " + SystemErrorText(error);
    }
}

std::string NoPictureProblem(const TrackReport& report, const char* work) {
    // Negative sizes count as 0, and the product is taken in 64 bits.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(report.width, 0)) * std::max(report.height, 0);
    // Size is blamed only when every check held. 16384 x 16384 is exactly the limit and passes;
    // 20000 x 20000 gives 400000000, above 268435456. A large track with a failed check gets the
    // general words below.
    if (report.failures.empty() && pixels > kMostDecodedPixels) {
        return "the track is " + std::to_string(report.width) + " x " +
               std::to_string(report.height) + " pixels, more than the " +
               std::to_string(kMostDecodedPixels) + " (2^" +
               std::to_string(std::countr_zero(kMostDecodedPixels)) +
               ") that vt_inspect decodes into a picture, so there is nothing to " + work;
    }
    return std::string("the stream does not decode to a picture, so there is nothing to ") + work;
}
