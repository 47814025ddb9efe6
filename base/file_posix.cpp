// SPDX-License-Identifier: GPL-2.0-or-later
// The file system on POSIX systems: Linux, and the web page's in-memory file
// system, which emscripten offers through the same calls.

#include "base/file_system.hpp"

#include "base/paths.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries out file, pipe, link and standard-stream work through direct POSIX calls, handing errors
// back as errno values with 0 for success. An open yields a descriptor and its kind; regular files
// are then read and written at explicit offsets, while pipes go through a wait followed by a read
// that does not block. For a replace, the link helpers find the real target and links planted by
// others, TargetAtPath tells whether it may be replaced, and attributes are copied to the new file
// before the rename and the folder sync. No state is kept here between calls, apart from what the
// system holds for each descriptor.
FileKind KindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return FileKind::Regular;
    }
    if (S_ISFIFO(info.st_mode)) {
        return FileKind::Pipe;
    }
    if (S_ISDIR(info.st_mode)) {
        return FileKind::Directory;
    }
    if (S_ISCHR(info.st_mode)) {
        return FileKind::CharacterDevice;
    }
    if (S_ISBLK(info.st_mode)) {
        return FileKind::BlockDevice;
    }
    if (S_ISSOCK(info.st_mode)) {
        return FileKind::Socket;
    }
    return FileKind::Other;
}

int Descriptor(SystemHandle handle) {
    return static_cast<int>(handle);
}

// An inode number is unique only within its device, so both are needed to tell files apart.
FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{true, static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

int KindAtPath(const std::string& path, FileKind& kind) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    kind = KindOf(info);
    return 0;
}

// The handle is set only on success, and a descriptor opened before a later failure is closed
// here, so the caller has nothing to close after an error. With O_EXCL an existing name, even a
// dangling link, fails with EEXIST instead of being opened.
int OpenSystemFile(const std::string& path, OpenMode mode, SystemHandle& handle, FileKind& kind) {
    // Without O_NONBLOCK a named pipe would not open until a writer came.
    const int flags =
        mode == OpenMode::Read ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_RDWR | O_CREAT | O_EXCL;
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    // Asking the descriptor rather than the name gives the kind of what was really opened, even if
    // the name has come to mean another file since.
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // Kept before the close, which may change errno.
        const int error = errno;
        close(fd);
        return error;
    }
    kind = KindOf(info);
    if (mode != OpenMode::Read && kind == FileKind::Directory) {
        close(fd);
        return EISDIR;
    }
    // Only a regular file goes back to blocking mode. A pipe keeps O_NONBLOCK, which ReadPipeNow
    // needs to return at once when the pipe is empty.
    if (mode == OpenMode::Read && kind == FileKind::Regular) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    handle = fd;
    return 0;
}

// pread takes its own offset and leaves the descriptor's position alone, so calls do not depend on
// their order. It may give fewer bytes than asked before the end of the file; got is left
// untouched on an error.
int ReadSystemFile(SystemHandle handle, std::uint8_t* bytes, std::size_t count, std::int64_t offset,
                   std::size_t& got) {
    ssize_t n;
    do {
        n = pread(Descriptor(handle), bytes, count, offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return errno;
    }
    got = static_cast<std::size_t>(n);
    return 0;
}

// One call may store only part of the bytes: with count 100 and put 60, the remaining 40 are the
// caller's to write at offset + 60.
int WriteSystemFile(SystemHandle handle, const std::uint8_t* bytes, std::size_t count,
                    std::int64_t offset, std::size_t& put) {
    ssize_t n;
    do {
        n = pwrite(Descriptor(handle), bytes, count, offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return errno;
    }
    put = static_cast<std::size_t>(n);
    return 0;
}

int SystemFileLength(SystemHandle handle, std::int64_t& length) {
    struct stat info {};
    if (fstat(Descriptor(handle), &info) != 0) {
        return errno;
    }
    length = info.st_size;
    return 0;
}

int SyncSystemFile(SystemHandle handle) {
    return fsync(Descriptor(handle)) == 0 ? 0 : errno;
}

// EINTR counts as success and the close is not repeated, since a second one could hit a descriptor
// that the system has given out again meanwhile.
int CloseSystemFile(SystemHandle handle) {
    // After EINTR the descriptor is gone all the same on Linux.
    return close(Descriptor(handle)) == 0 || errno == EINTR ? 0 : errno;
}

// Unlike the reads and writes, an interrupted wait is not retried but reported, so that the caller
// can act on the signal. Ended is not reported from here: a hang-up also wakes poll and comes back
// as Input, and the ReadPipeNow that follows finds the end.
int WaitForPipe(SystemHandle pipe, SystemHandle alsoWatch, PipeWait& found) {
    pollfd waits[2] = {{Descriptor(pipe), POLLIN, 0}, {Descriptor(alsoWatch), POLLIN, 0}};
    // Without a second handle only the first entry is passed; the timeout of -1 waits without
    // limit.
    const int ready = poll(waits, alsoWatch != kNoHandle ? 2 : 1, -1);
    if (ready < 0) {
        if (errno != EINTR) {
            return errno;
        }
        found = PipeWait::Interrupted;
        return 0;
    }
    // When both have something, the other input wins, so a steadily filled pipe cannot hide it.
    found =
        alsoWatch != kNoHandle && waits[1].revents != 0 ? PipeWait::OtherInput : PipeWait::Input;
    return 0;
}

// Three results share the return value 0: bytes (got above 0), the end (ended set), and nothing
// there yet (EAGAIN, got 0 and ended false). The count must be above 0, because a read of 0 bytes
// would look like the end.
int ReadPipeNow(SystemHandle pipe, std::uint8_t* bytes, std::size_t count, std::size_t& got,
                bool& ended) {
    got = 0;
    ended = false;
    const ssize_t n = read(Descriptor(pipe), bytes, count);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return 0;
    }
    if (n == 0) {
        ended = true;
        return 0;
    }
    return errno == EAGAIN ? 0 : errno;
}

bool IsDirectoryPath(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileIdentity IdentityOfHandle(SystemHandle handle) {
    struct stat info {};
    return fstat(Descriptor(handle), &info) == 0 ? IdentityOf(info) : FileIdentity{};
}

FileIdentity IdentityAtPath(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? IdentityOf(info) : FileIdentity{};
}

// Two unknown identities are not the same file: a failed stat leaves volume and index at 0 on both
// sides, which would otherwise match.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

namespace {

constexpr int kMostLinks = 40; // as the system follows them

// Where the link at `at` leads, as a name; false when at is no link (or
// cannot be read as one).
bool NextHop(const std::string& at, std::string& next) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    // readlink cuts a long target without saying so and adds no terminator. A result that fills
    // all 4096 bytes may therefore be cut, and is refused.
    std::array<char, 4096> target{};
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) {
        return false;
    }
    const std::string link(target.data(), static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    // A relative target counts from the link's own folder: a/b leading to c gives a/c. An absolute
    // target, or a link named without a folder, is taken as it stands.
    next =
        link.front() == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
    return true;
}

// The kernel's protected-links rule for the link at `at`.
bool IsPlantedLink(const std::string& at) {
    struct stat link {};
    struct stat folder {};
    // lstat looks at the link itself, whose owner matters here, while stat follows to the folder
    // that holds it.
    if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        stat(FolderOf(at).c_str(), &folder) != 0) {
        return false;
    }
    // Both bits are needed: mode 1777 is shared, while 0777 (no sticky bit) and 1755 (not writable
    // by all) are not.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

} // namespace

// Follows links in the last part of the name only; links among its folders stay in the name for
// the system to resolve.
std::string ThroughLinks(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::string next;
        if (!NextHop(at, next)) {
            return at;
        }
        at = next;
    }
    return at; // still a link: a loop, refused as the system refuses it
}

std::string PlantedLinkOnTheWay(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        // Each name is checked before it is followed, so a planted link is found even when an
        // ordinary link leads to it.
        if (IsPlantedLink(at)) {
            return at;
        }
        std::string next;
        if (!NextHop(at, next)) {
            return {};
        }
        at = next;
    }
    return {};
}

ReplaceTarget TargetAtPath(const std::string& path) {
    ReplaceTarget target;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // Nothing there; a missing folder shows at the create. A loop of
        // links is refused, or the replace would replace the link.
        target.refusal = errno == ELOOP ? ELOOP : 0;
        return target;
    }
    // A pipe, device or socket passes with refusal 0, so the caller has to look at kind to tell it
    // from a regular file.
    target.exists = true;
    target.kind = KindOf(info);
    if (target.kind == FileKind::Directory) {
        target.refusal = EISDIR;
    } else if (target.kind == FileKind::Regular && access(path.c_str(), W_OK) != 0) {
        target.refusal = errno;
    } else if (target.kind == FileKind::Regular && (info.st_mode & 0222) == 0) {
        // Without any write permission bit a file is write-protected even for
        // root, who could otherwise replace it without a word.
        target.refusal = EACCES;
    }
    return target;
}

// Works as far as the system allows and reports nothing: when the old name holds no regular file,
// the new file keeps the mode it was made with.
void TakeAttributesOf(const std::string& oldPath, SystemHandle fresh) {
    struct stat old {};
    struct stat made {};
    const int fd = Descriptor(fresh);
    if (stat(oldPath.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || fstat(fd, &made) != 0) {
        return;
    }
    bool ownerKept = old.st_uid == made.st_uid;
    bool groupKept = old.st_gid == made.st_gid;
    if (!ownerKept && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) == 0) {
        ownerKept = true;
        groupKept = true;
    }
    // An owner of -1 leaves the owner as it is; a user who is not root may still hand the file to
    // a group they belong to.
    if (!groupKept && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
        groupKept = true;
    }
    // Special bits only for the same owner and group; a group's bits only
    // for that group, never for the one the new file was given instead.
    mode_t mode = old.st_mode & (ownerKept && groupKept ? 07777 : 0777);
    if (!groupKept) {
        // The group keeps only bits that both files grant: old 0664 and new 0640 give 0644, and
        // old 0664 with new 0600 gives 0604.
        mode = (mode & ~S_IRWXG) | (mode & made.st_mode & S_IRWXG);
    }
    // The mode comes after the owner changes, because fchown can clear the set-user-ID and
    // set-group-ID bits.
    fchmod(fd, mode);
}

// rename swaps the name in one step, so others see either the old file or the new one. Both names
// must be on the same file system, or it fails with EXDEV.
int ReplaceFileWith(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// To be called after the rename: syncing the file alone does not make its new name in the folder
// durable.
int SyncFolderOf(const std::string& path) {
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // Some file systems cannot sync a folder (EINVAL); the rename then stands as it is.
    const int synced = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return synced;
}

int RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

const char* SystemErrorText(int sysError) {
    return std::strerror(sysError);
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StandardOutputIsConsole() {
    return false;
}

void WriteStandardError(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // nowhere left to report to
        }
        done += static_cast<std::size_t>(n);
    }
}

// A write may take only part of the text, so the loop goes on from what is done. A write of 0
// bytes sets no errno and is reported as a full disk, which also keeps the loop from running
// forever.
int WriteStandardOutput(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? ENOSPC : errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// EBADF means the stream was not open when the program started, which is no failed write.
int CloseStandardOutput() {
    return close(STDOUT_FILENO) == 0 || errno == EBADF ? 0 : errno;
}

void TakeProgramArguments(int argc, char** argv, ProgramArguments& arguments) {
    arguments.texts.assign(argv, argv + argc);
    arguments.argv.clear();
    // The loop needs the reference: pointers into a copy would dangle. For the same reason texts
    // must not be changed once argv points into it.
    for (std::string& text : arguments.texts) {
        arguments.argv.push_back(text.data());
    }
    arguments.argv.push_back(nullptr);
    arguments.argc = argc;
}

TextEncoding CommandLineEncoding() {
    return LocaleTextEncoding();
}
