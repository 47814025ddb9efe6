// SPDX-License-Identifier: GPL-2.0-or-later
// The link-file container around the track record: the file's creation, the
// header at offsets 0 to 87, and the finishing fields (string end, variable
// size, checksum, file length).
//
// The file is written under a temporary name beside <name>.89s and put in its
// place only when it is finished, so a run that stops never leaves half a track
// and never harms a file that was there before.

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "base/run_exit.hpp"
#include "base/track_layout.hpp"
#include "base/words.hpp"
#include "trackfile/trackfile.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kTrackExtension = ".89s";
constexpr int kTemporaryNameTries = 100;

// Call sites, for the failure message's location.
constexpr std::uint16_t kCheckNameSite = 1;
constexpr std::uint16_t kCreateSite = 2;
constexpr std::uint16_t kReserveSite = 3;
constexpr std::uint16_t kCloseBeforeReopenSite = 4;
constexpr std::uint16_t kReopenSite = 5;
constexpr std::uint16_t kSignatureSite = 6;
constexpr std::uint16_t kFixedPairSite = 7;
constexpr std::uint16_t kFolderSite = 8;
constexpr std::uint16_t kFileCommentSite = 9;
constexpr std::uint16_t kEntryCountSite = 10;
constexpr std::uint16_t kDataOffsetSite = 11;
constexpr std::uint16_t kVariableNameSite = 12;
constexpr std::uint16_t kVariableTypeSite = 13;
constexpr std::uint16_t kAttributeSite = 14;
constexpr std::uint16_t kReservedSite = 15;
constexpr std::uint16_t kEmptyFileLengthSite = 16;
constexpr std::uint16_t kDataMarkerSite = 17;
constexpr std::uint16_t kDataStartSite = 18;
constexpr std::uint16_t kEmptyVariableSizeSite = 19;
constexpr std::uint16_t kClosingZeroSite = 20;
constexpr std::uint16_t kStringTagSite = 21;
constexpr std::uint16_t kLengthForSizeSite = 22;
constexpr std::uint16_t kMoveToSizeSite = 23;
constexpr std::uint16_t kVariableSizeSite = 24;
constexpr std::uint16_t kMoveToSumSite = 25;
constexpr std::uint16_t kReadForSumSite = 26;
constexpr std::uint16_t kChecksumSite = 27;
constexpr std::uint16_t kMoveToFileLengthSite = 28;
constexpr std::uint16_t kFileLengthSite = 29;
constexpr std::uint16_t kSyncSite = 30;
constexpr std::uint16_t kCloseSite = 31;
constexpr std::uint16_t kCheckNameAgainSite = 32;
constexpr std::uint16_t kRenameSite = 33;
constexpr std::uint16_t kSyncDirectorySite = 34;

void WriteContainerByte(ByteFile& track, std::uint8_t byte, std::uint16_t site) {
    CheckOperation(WriteByte(track, byte), At(kContainerSites, site));
}

void WriteContainerWord(ByteFile& track, std::uint32_t value, std::size_t width, ByteOrder order,
                        std::uint16_t site) {
    for (std::size_t i = 0; i < width; ++i) {
        WriteContainerByte(track, WordByte(value, width, order, i), site);
    }
}

void WriteContainerText(ByteFile& track, std::string_view text, std::uint16_t site) {
    for (const char c : text) {
        WriteContainerByte(track, static_cast<std::uint8_t>(c), site);
    }
}

void WriteZeros(ByteFile& track, std::size_t count, std::uint16_t site) {
    for (std::size_t i = 0; i < count; ++i) {
        WriteContainerByte(track, 0x00, site);
    }
}

// A failure that names the track file as the user knows it, never the temporary name.
Outcome CannotCreate(const ByteFile& track, int sysError) {
    Outcome failed;
    failed.code = CodeForSystemError(sysError, track.shownName);
    failed.sysError = sysError;
    failed.action = "create";
    failed.subject = track.shownName;
    return failed;
}

// A directory of the name, or a file the user may not write, is refused as
// the system would refuse creating over it. A file without any write
// permission bit counts as write-protected even for root, who could otherwise
// replace it without a word. A device, pipe or socket of the name would be
// replaced by a file: it is refused, saying what it is.
// The file the track is made from is never the one it replaces, under any of
// its names: asked of the name the rename replaces, at the start and again
// right before the rename, so that a name changed meanwhile is caught.
Outcome CheckNameCanBeReplaced(const ByteFile& track, const FileIdentity& source) {
    if (SameFile(IdentityAtPath(track.shownName), source)) {
        Outcome refused = CannotCreate(track, 0);
        refused.code = kStatusAccessDenied;
        refused.detail = "it is the file the track is made from, which would be lost";
        return refused;
    }
    const ReplaceTarget target = TargetAtPath(track.shownName);
    if (target.exists && target.kind != FileKind::Regular && target.kind != FileKind::Directory) {
        Outcome refused = CannotCreate(track, 0);
        refused.code = kStatusAccessDenied;
        refused.detail = NotAFileWords(target.kind);
        return refused;
    }
    return target.refusal != 0 ? CannotCreate(track, target.refusal) : Outcome{};
}

// The rename is on the disk only when the folder is. The new track is in
// place by then, which the user must be told.
Outcome SyncFolder(const ByteFile& track) {
    const int error = SyncFolderOf(track.shownName);
    if (error != 0) {
        Outcome failed = CannotCreate(track, error);
        failed.action = "write";
        failed.note = "the new track is in place, but may not have reached the disk";
        return failed;
    }
    return Outcome{};
}

} // namespace

std::string TrackFileName(std::string_view trackName) {
    return std::string(trackName) + std::string(kTrackExtension);
}

void CreateTrackFile(ByteFile& track, const std::string& path, const FileIdentity& source) {
    // A link another user planted leads wherever they like: not followed at all.
    if (!PlantedLinkOnTheWay(path).empty()) {
        track.shownName = path;
        Outcome refused = CannotCreate(track, 0);
        refused.code = kStatusAccessDenied;
        refused.detail = kPlantedLinkWords;
        CheckOperation(refused, At(kContainerSites, kCheckNameSite));
    }
    // The links are followed once, here: the name found is the one replaced.
    track.shownName = ThroughLinks(path);
    CheckOperation(CheckNameCanBeReplaced(track, source), At(kContainerSites, kCheckNameSite));

    const std::string finalName = track.shownName;
    std::random_device seed;
    std::mt19937 random(seed());
    Outcome created;
    // A signal between the creation and the remembering would leave the file behind.
    HoldEndingSignals();
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        created = CreateExclusive(track, TemporaryNameBeside(finalName, random), finalName);
        if (created.code == 0 || created.sysError != EEXIST) {
            break;
        }
    }
    if (created.code == 0) {
        RememberTemporaryFile(track.path.c_str());
    }
    ReleaseEndingSignals();
    CheckOperation(created, At(kContainerSites, kCreateSite));

    // Offsets 0 to 145: the header and the record's fixed part, written later.
    WriteZeros(track, kRunStreamAt, kReserveSite);
}

void WriteContainerHeader(ByteFile& track, std::string_view trackName) {
    const std::string path = track.path;
    const std::string shownName = track.shownName;
    CheckOperation(CloseFile(track), At(kContainerSites, kCloseBeforeReopenSite));
    CheckOperation(OpenForUpdate(track, path, shownName), At(kContainerSites, kReopenSite));

    WriteContainerText(track, kSignature, kSignatureSite);                            // 0
    WriteContainerText(track, kFixedPair, kFixedPairSite);                            // 8
    WriteContainerText(track, kFolder, kFolderSite);                                  // 10
    WriteContainerText(track, kFileComment, kFileCommentSite);                        // 18
    WriteContainerWord(track, kEntryCount, kEntryCountWidth, ByteOrder::LittleEndian, // 58
                       kEntryCountSite);
    WriteContainerWord(track, kDataOffset, kDataOffsetWidth, ByteOrder::LittleEndian, // 60
                       kDataOffsetSite);
    for (std::size_t i = 0; i < kVariableNameWidth; ++i) { // 64
        const char c = i < trackName.size() ? trackName[i] : '\0';
        WriteContainerByte(track, static_cast<std::uint8_t>(c), kVariableNameSite);
    }
    WriteContainerByte(track, kStringType, kVariableTypeSite);     // 72
    WriteContainerByte(track, kNoAttribute, kAttributeSite);       // 73
    WriteZeros(track, kReservedWidth, kReservedSite);              // 74
    WriteZeros(track, kFileLengthWidth, kEmptyFileLengthSite);     // 76
    WriteContainerText(track, kDataMarker, kDataMarkerSite);       // 80
    WriteZeros(track, kDataStartWidth, kDataStartSite);            // 82
    WriteZeros(track, kVariableSizeWidth, kEmptyVariableSizeSite); // 86
}

// The order matters: the size is part of the checksum, and the file length lies
// outside it, so size first, then the checksum, then the length.
void FinishTrackFile(ByteFile& track, const FileIdentity& source) {
    WriteContainerByte(track, kStringClosingZero, kClosingZeroSite);
    WriteContainerByte(track, kStringTag, kStringTagSite);

    std::int64_t length = 0;
    CheckOperation(FileLength(track, length), At(kContainerSites, kLengthForSizeSite));
    const std::int64_t variableSize = length - static_cast<std::int64_t>(kRecordAt);
    if (variableSize > static_cast<std::int64_t>(kLargestVariable)) {
        RefuseInput("cannot store the track: its variable would take " +
                    std::to_string(variableSize) + " bytes, and a track file holds at most " +
                    std::to_string(kLargestVariable) +
                    ": use a shorter comment, or a picture with fewer changes between its two "
                    "colours");
    }
    CheckOperation(SeekTo(track, kVariableSizeAt), At(kContainerSites, kMoveToSizeSite));
    WriteContainerWord(track, static_cast<std::uint32_t>(variableSize), kVariableSizeWidth,
                       ByteOrder::BigEndian, kVariableSizeSite);

    // The checksum is read back from the file: 86 up to the string tag.
    CheckOperation(SeekTo(track, kVariableSizeAt), At(kContainerSites, kMoveToSumSite));
    // A block at a time, from the file's buffer.
    std::uint16_t sum = 0;
    std::array<std::uint8_t, 4096> block{};
    for (std::int64_t at = kVariableSizeAt; at < length;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(length - at, block.size()));
        CheckOperation(ReadBytes(track, block.data(), count), At(kContainerSites, kReadForSumSite));
        for (std::size_t i = 0; i < count; ++i) {
            sum = static_cast<std::uint16_t>(sum + block[i]);
        }
        at += static_cast<std::int64_t>(count);
    }
    WriteContainerWord(track, sum, kChecksumWidth, ByteOrder::LittleEndian, kChecksumSite);

    CheckOperation(SeekTo(track, kFileLengthAt), At(kContainerSites, kMoveToFileLengthSite));
    WriteContainerWord(track, static_cast<std::uint32_t>(length + kChecksumWidth), kFileLengthWidth,
                       ByteOrder::LittleEndian, kFileLengthSite);

    // A track that replaces another takes its permissions and owners, so that
    // replacing it changes nothing but what it holds. The new track is a new
    // file: other hard links keep the old one.
    TakeAttributesOf(track.shownName, track.handle);
    CheckOperation(SyncFile(track), At(kContainerSites, kSyncSite));
    CheckOperation(CloseFile(track), At(kContainerSites, kCloseSite));

    // Something may have taken the name while the track was being made.
    CheckOperation(CheckNameCanBeReplaced(track, source), At(kContainerSites, kCheckNameAgainSite));
    const int replaced = ReplaceFileWith(track.path, track.shownName);
    if (replaced != 0) {
        CheckOperation(CannotCreate(track, replaced), At(kContainerSites, kRenameSite));
    }
    ForgetTemporaryFile();
    CheckOperation(SyncFolder(track), At(kContainerSites, kSyncDirectorySite));
}
