// SPDX-License-Identifier: GPL-2.0-or-later
// Where vt_inspect's pictures go: a file, by the durable replace that every
// program's output goes through (base/replace_file.hpp), or standard output;
// and what the picture writers share.
#pragma once

#include "base/replace_file.hpp"
#include "inspect/inspect.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

// The name that sends a picture to standard output instead of a file.
constexpr const char* kStandardOutputName = "-";

struct PictureOutput {
    std::string path; // the name given, which the messages show
    bool toStandardOutput = false;
    ReplaceFile file; // the picture's file, made whole beside its target
    std::int64_t written = 0;
    int error = 0; // the first write's failure
};

// Sets out to go to path, or to standard output for "-". A path that names
// something other than a file (a device, a pipe) is refused, and so are a
// name the system would refuse or change, a file that may not be written
// (read-only, or held open by another program), a link another user planted
// in a shared folder and, checked again right before the rename, a name of
// keep (the track being read). False with the problem, in words that follow
// "no PNG written: ".
bool BeginOutput(PictureOutput& out, const std::string& path, const FileIdentity& keep,
                 std::string& problem);
// Writes the bytes behind those before; after a failed write, nothing more.
void WriteOutput(PictureOutput& out, const void* data, std::size_t length);
// The failed write in the system's words.
std::string WriteProblem(const PictureOutput& out);
// Puts the finished picture in place. False with the problem when it is not
// (its unfinished file removed); true with a problem when it is in place but
// its folder could not be synced.
bool FinishOutput(PictureOutput& out, std::string& problem);
// Closes and removes the unfinished file after a failure; one that cannot be
// removed is named in the problem, so that the user can remove it.
void AbandonOutput(PictureOutput& out, std::string& problem);

// Why a track gives no picture to draw or write (work): a sound stream too
// large to decode, or one that does not decode at all.
std::string NoPictureProblem(const TrackReport& report, const char* work);
