// SPDX-License-Identifier: GPL-2.0-or-later
// The durable replace, the same on every platform; the file system under it
// is the platform's.

#include "base/replace_file.hpp"

#include "base/bytefile.hpp"
#include "base/paths.hpp"
#include "base/run_exit.hpp"

#include <cerrno>
#include <random>
#include <utility>

namespace {

// New temporary names tried when one is taken already.
constexpr int kTemporaryNameTries = 100;

// Why a link that another user planted in a shared folder is not written through.
constexpr const char* kPlantedLinkWords =
    "it is a link that another user made in a shared folder, and it may lead anywhere: "
    "give a name of your own";

Outcome Failed(ReplaceFile& file, ReplaceStep step, const char* action, int sysError) {
    file.failedStep = step;
    return SystemFailure(file.target, file.target, action, sysError);
}

// A target refused by a check, as the system would refuse creating over it.
Outcome Refused(ReplaceFile& file, ReplaceStep step, ReplaceRefusal refusal, int sysError,
                const char* detail) {
    Outcome refused = Failed(file, step, "create", sysError);
    if (sysError == 0) {
        refused.code = kStatusAccessDenied;
        refused.detail = detail;
    }
    file.refusal = refusal;
    return refused;
}

// The file to keep, under any of its names, is never replaced; nor is what
// is not a file (a device or a pipe would be replaced by a file), nor a file
// the system would not let be written. A file without any write permission
// bit counts as write-protected even for root (TargetAtPath).
Outcome CheckTarget(ReplaceFile& file, ReplaceStep step) {
    file.refusal = ReplaceRefusal::None;
    if (SameFile(IdentityAtPath(file.target), file.keep)) {
        return Refused(file, step, ReplaceRefusal::KeptFile, 0, file.keepReason);
    }
    const ReplaceTarget target = TargetAtPath(file.target);
    file.targetKind = target.exists ? target.kind : FileKind::Regular;
    if (target.exists && target.kind == FileKind::Directory) {
        return Refused(file, step, ReplaceRefusal::NotAFile, EISDIR, "");
    }
    if (target.exists && target.kind != FileKind::Regular) {
        return Refused(file, step, ReplaceRefusal::NotAFile, 0, NotAFileWords(target.kind));
    }
    if (target.refusal != 0) {
        return Refused(file, step, ReplaceRefusal::Protected, target.refusal, "");
    }
    return Outcome{};
}

void CloseUnfinished(ReplaceFile& file) {
    if (file.handle != kNoHandle) {
        CloseSystemFile(std::exchange(file.handle, kNoHandle));
    }
}

} // namespace

ReplaceFile::ReplaceFile(ReplaceFile&& other) noexcept
    : target(std::move(other.target)), temporary(std::move(other.temporary)),
      handle(std::exchange(other.handle, kNoHandle)), keep(other.keep),
      keepReason(other.keepReason), failedStep(other.failedStep), refusal(other.refusal),
      targetKind(other.targetKind) {}

ReplaceFile& ReplaceFile::operator=(ReplaceFile&& other) noexcept {
    if (this != &other) {
        CloseUnfinished(*this);
        target = std::move(other.target);
        temporary = std::move(other.temporary);
        handle = std::exchange(other.handle, kNoHandle);
        keep = other.keep;
        keepReason = other.keepReason;
        failedStep = other.failedStep;
        refusal = other.refusal;
        targetKind = other.targetKind;
    }
    return *this;
}

ReplaceFile::~ReplaceFile() {
    CloseUnfinished(*this);
}

Outcome BeginReplace(ReplaceFile& file, const std::string& path, const FileIdentity& keep,
                     const char* keepReason) {
    file.keep = keep;
    file.keepReason = keepReason;
    file.target = path;
    // A link another user planted leads wherever they like: not followed at all.
    if (!PlantedLinkOnTheWay(path).empty()) {
        return Refused(file, ReplaceStep::CheckTarget, ReplaceRefusal::PlantedLink, 0,
                       kPlantedLinkWords);
    }
    // The links are followed once, here: the name found is the one replaced.
    file.target = ThroughLinks(path);
    const Outcome checked = CheckTarget(file, ReplaceStep::CheckTarget);
    if (checked.code != 0) {
        return checked;
    }

    std::random_device seed;
    std::mt19937 random(seed());
    int error = EEXIST;
    // A signal between the creation and the remembering would leave the file behind.
    HoldEndingSignals();
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        file.temporary = TemporaryNameBeside(file.target, random);
        FileKind kind = FileKind::Regular;
        error = OpenSystemFile(file.temporary, OpenMode::CreateNew, file.handle, kind);
    }
    if (error == 0) {
        RememberTemporaryFile(file.temporary.c_str());
    }
    ReleaseEndingSignals();
    if (error != 0) {
        file.temporary.clear();
        return Failed(file, ReplaceStep::Create, "create", error);
    }
    return Outcome{};
}

Outcome WriteReplacement(ReplaceFile& file, std::int64_t offset, const std::uint8_t* bytes,
                         std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t put = 0;
        int error = WriteSystemFile(file.handle, bytes + done, count - done,
                                    offset + static_cast<std::int64_t>(done), put);
        if (error == 0 && put == 0) {
            error = ENOSPC;
        }
        if (error != 0) {
            return Failed(file, ReplaceStep::Write, "write", error);
        }
        done += put;
    }
    return Outcome{};
}

Outcome FinishReplace(ReplaceFile& file) {
    // A file that replaces another takes its permissions and owners (or its
    // attributes), so that replacing it changes nothing but what it holds.
    // It is a new file: other hard links keep the old one.
    TakeAttributesOf(file.target, file.handle);
    const int synced = SyncSystemFile(file.handle);
    if (synced != 0) {
        return Failed(file, ReplaceStep::Sync, "write", synced);
    }
    const int closed = CloseSystemFile(std::exchange(file.handle, kNoHandle));
    if (closed != 0) {
        return Failed(file, ReplaceStep::Close, "close", closed);
    }
    // Something may have taken the name while the file was being made.
    const Outcome checked = CheckTarget(file, ReplaceStep::CheckTargetAgain);
    if (checked.code != 0) {
        return checked;
    }
    const int renamed = ReplaceFileWith(file.temporary, file.target);
    if (renamed != 0) {
        return Failed(file, ReplaceStep::Rename, "create", renamed);
    }
    ForgetTemporaryFile();
    file.temporary.clear();
    // The rename is on the disk only when the folder is.
    const int folderSynced = SyncFolderOf(file.target);
    if (folderSynced != 0) {
        return Failed(file, ReplaceStep::SyncFolder, "write", folderSynced);
    }
    return Outcome{};
}

int AbandonReplace(ReplaceFile& file) {
    CloseUnfinished(file);
    if (file.temporary.empty()) {
        return 0;
    }
    const int error = RemoveFile(file.temporary);
    ForgetTemporaryFile();
    if (error == 0) {
        file.temporary.clear();
    }
    return error;
}
