// SPDX-License-Identifier: GPL-2.0-or-later
// The durable replace that every output of every program goes through (a
// track, vt_inspect's PNG and BMP): the new file is made whole under a
// temporary name beside its target, forced to the disk and only then renamed
// onto the target, and the folder is synced, so that a reader of the target
// finds the old file or the new one whole, and a run that fails leaves the
// old file as it was. Written once, over the platform's file system
// (file_system.hpp), which does what differs between platforms.
//
// One behaviour for every output:
// - a link another user planted in a shared folder is not followed at all;
// - the other links are resolved once, at the start: the file they lead to
//   is the one replaced, and the links stay as they are;
// - what may not be replaced is refused: the file to keep (the picture a
//   track is made from, the track a picture is made of), something other
//   than a file, a file the system would not let be written (read-only, in
//   use, a loop of links); checked at the start and again right before the
//   rename, so that a name changed meanwhile is caught;
// - the new file takes the old one's permissions (and, where the system
//   allows, its owner and group, or on Windows its attributes).
#pragma once

#include "base/failure.hpp"
#include "base/file_system.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

// The step of a replace that failed.
enum class ReplaceStep {
    CheckTarget,      // what stands at the name may not be replaced
    Create,           // the unfinished file could not be made
    Write,            // the new bytes could not be written
    Sync,             // nor forced to the disk
    Close,            // nor closed
    CheckTargetAgain, // the name changed meanwhile into one that may not be replaced
    Rename,           // the finished file could not take the target's place
    SyncFolder,       // the new file is in place, but the folder could not be synced
};

// Why a check of the target refused it.
enum class ReplaceRefusal {
    None,
    PlantedLink, // a link another user planted in a shared folder is on the way
    KeptFile,    // it is the file to keep
    NotAFile,    // a directory, a device, a pipe or a socket stands there (targetKind)
    Protected,   // the system would not let it be replaced (the Outcome's error)
};

struct ReplaceFile {
    std::string target;    // the name replaced: the name given, through its links
    std::string temporary; // the unfinished file beside the target, while it exists
    SystemHandle handle = kNoHandle;
    FileIdentity keep;           // the file never to be replaced, under any of its names
    const char* keepReason = ""; // why not, in the caller's words
    // What the last failure was, for a caller that words it its own way.
    ReplaceStep failedStep = ReplaceStep::CheckTarget;
    ReplaceRefusal refusal = ReplaceRefusal::None;
    FileKind targetKind = FileKind::Regular;

    ReplaceFile() = default;
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;
    ReplaceFile(ReplaceFile&& other) noexcept;
    ReplaceFile& operator=(ReplaceFile&& other) noexcept;
    // Closes the unfinished file's handle; the file itself goes with the run
    // (it is remembered for the run's end) or with AbandonReplace.
    ~ReplaceFile();
};

// Takes the target of path (refusing what may not be replaced) and makes the
// unfinished file beside it, remembered so that the run's end, or a signal
// that ends it, removes it. keep is the file that must never be replaced
// (unknown: none), keepReason the words that say why. On failure failedStep
// says whether the target was refused (CheckTarget, with refusal and
// targetKind) or the creation failed. Each failure is an Outcome of the
// target: cannot create "<target>": <reason> (the name as given, for a
// planted link); a caller may word it its own way from the steps.
Outcome BeginReplace(ReplaceFile& file, const std::string& path, const FileIdentity& keep,
                     const char* keepReason);

// Writes count bytes at offset of the unfinished file; a write that stores
// nothing counts as a full disk.
Outcome WriteReplacement(ReplaceFile& file, std::int64_t offset, const std::uint8_t* bytes,
                         std::size_t count);

// Puts the finished file in place: the old file's attributes given to it,
// forced to the disk and closed, the target checked again, the rename, and
// the folder synced. failedStep says which step failed; from SyncFolder on
// the new file is in place.
Outcome FinishReplace(ReplaceFile& file);

// Closes the unfinished file and removes it now, for a caller that goes on
// after a failed output: 0, or the removal's error (the name is then left in
// temporary, for the caller to tell).
int AbandonReplace(ReplaceFile& file);
