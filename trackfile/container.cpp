// SPDX-License-Identifier: GPL-2.0-or-later
// The link-file container around the track record: the file's creation, the
// header at offsets 0 to 87, and the finishing fields (string end, variable
// size, checksum, file length).
//
// The track is made in memory and written under a temporary name beside
// <name>.89s, which it replaces only when it is finished (base/replace_file.hpp),
// so a run that stops never leaves half a track and never harms a file that
// was there before.

#include "base/failure.hpp"
#include "base/failure_sites.hpp"
#include "base/replace_file.hpp"
#include "base/track_layout.hpp"
#include "base/words.hpp"
#include "trackfile/track_bytes.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kTrackExtension = ".89s";

// Why the track may not replace the picture it is made from.
constexpr const char* kMadeFromWords = "it is the file the track is made from, which would be lost";

// The most bytes a track file holds: the container's 88, the largest
// variable, and the checksum behind it.
constexpr std::size_t kLargestTrackFile = kRecordAt + kLargestVariable + kChecksumWidth;

// Where each step of the finishing replace fails.
Location FinishSite(ReplaceStep step) {
    switch (step) {
    case ReplaceStep::Sync:
        return kSyncTrackSite;
    case ReplaceStep::Close:
        return kCloseTrackSite;
    case ReplaceStep::CheckTargetAgain:
        return kCheckTrackNameAgainSite;
    case ReplaceStep::Rename:
        return kRenameTrackSite;
    default:
        return kSyncTrackFolderSite;
    }
}

} // namespace

std::string TrackFileName(std::string_view trackName) {
    return std::string(trackName) + std::string(kTrackExtension);
}

void CreateTrackFile(TrackFile& track, const std::string& path, const FileIdentity& source) {
    const Outcome begun = BeginReplace(track.file, path, source, kMadeFromWords);
    CheckOperation(begun, track.file.failedStep == ReplaceStep::CheckTarget ? kCheckTrackNameSite
                                                                            : kCreateTrackSite);
    // Offsets 0 to 145: the header and the record's fixed part, filled in later.
    track.bytes.reserve(kLargestTrackFile);
    track.bytes.assign(kRunStreamAt, 0x00);
}

void WriteContainerHeader(TrackFile& track, std::string_view trackName) {
    // What the track holds so far goes to the disk now: a disk too full for
    // it stops the run here, before the questions, and not once they are
    // answered. The finished track is written over it whole.
    CheckOperation(WriteReplacement(track.file, 0, track.bytes.data(), track.bytes.size()),
                   kWriteTrackSoFarSite);

    PutText(track, kSignatureAt, kSignature);
    PutText(track, kFixedPairAt, kFixedPair);
    PutText(track, kFolderAt, kFolder);
    PutText(track, kFileCommentAt, kFileComment);
    PutWord(track, kEntryCountAt, kEntryCount, kEntryCountWidth, ByteOrder::LittleEndian);
    PutWord(track, kDataOffsetAt, kDataOffset, kDataOffsetWidth, ByteOrder::LittleEndian);
    // The name's characters, zero bytes behind them up to the width.
    PutText(track, kVariableNameAt, trackName.substr(0, kVariableNameWidth));
    track.bytes[kVariableTypeAt] = kStringType;
    track.bytes[kAttributeAt] = kNoAttribute;
    PutText(track, kDataMarkerAt, kDataMarker);
    // The reserved word and the start of the data block stay zero; so do
    // the file length and the variable size until the track is finished.
}

// The order matters: the size is part of the checksum, and the file length lies
// outside it, so size first, then the checksum, then the length.
void FinishTrackFile(TrackFile& track) {
    track.bytes.push_back(kStringClosingZero);
    track.bytes.push_back(kStringTag);

    const std::size_t length = track.bytes.size();
    const std::size_t variableSize = length - kRecordAt;
    if (variableSize > kLargestVariable) {
        RefuseInput("cannot store the track: its variable would take " +
                    std::to_string(variableSize) + " bytes, and a track file holds at most " +
                    std::to_string(kLargestVariable) +
                    ": use a shorter comment, or a picture with fewer changes between its two "
                    "colours");
    }
    PutWord(track, kVariableSizeAt, static_cast<std::uint32_t>(variableSize), kVariableSizeWidth,
            ByteOrder::BigEndian);

    // The checksum: every byte from the variable size up to the string tag.
    std::uint16_t sum = 0;
    for (std::size_t at = kVariableSizeAt; at < length; ++at) {
        sum = static_cast<std::uint16_t>(sum + track.bytes[at]);
    }
    track.bytes.resize(length + kChecksumWidth);
    PutWord(track, length, sum, kChecksumWidth, ByteOrder::LittleEndian);

    PutWord(track, kFileLengthAt, static_cast<std::uint32_t>(track.bytes.size()), kFileLengthWidth,
            ByteOrder::LittleEndian);

    // The one write of the finished track, then the replace.
    CheckOperation(WriteReplacement(track.file, 0, track.bytes.data(), track.bytes.size()),
                   kWriteTrackSite);
    Outcome finished = FinishReplace(track.file);
    if (finished.code != 0 && track.file.failedStep == ReplaceStep::SyncFolder) {
        finished.note = "the new track is in place, but may not have reached the disk";
    }
    CheckOperation(finished, FinishSite(track.file.failedStep));
}
