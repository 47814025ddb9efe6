// SPDX-License-Identifier: GPL-2.0-or-later
// Byte-at-a-time file operations over POSIX descriptors. One buffer a file
// holds the bytes around the current position, so that reading or writing a
// file byte by byte costs one system call per buffer, not per byte.

#include "base/bytefile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

Outcome Success() {
    return Outcome{};
}

Outcome Failure(const ByteFile& file, const char* action, int sysError) {
    Outcome failed;
    failed.code = CodeForSystemError(sysError, file.path);
    failed.sysError = sysError;
    failed.action = action;
    failed.subject = file.shownName;
    return failed;
}

Outcome EndOfFile(const ByteFile& file) {
    Outcome failed;
    failed.code = kCodeReadPastEnd;
    failed.action = "read";
    failed.subject = file.shownName;
    failed.detail = "the file ends too early";
    return failed;
}

// Sizes the buffer, keeping the bytes it holds. Its new bytes are left as the
// allocator gives them: a small file's track or picture never touches most of
// a buffer, whose pages then cost neither clearing nor memory.
void SizeBuffer(ByteFile& file, std::size_t size) {
    auto sized = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (file.buffer != nullptr) {
        std::memcpy(sized.get(), file.buffer.get(), std::min(file.bufferFill, size));
    }
    file.buffer = std::move(sized);
    file.bufferSize = size;
}

void Attach(ByteFile& file, int fd, const std::string& path, const std::string& shownName) {
    file.fd = fd;
    file.kind = FileKind::Regular;
    file.inMemory = false;
    file.path = path;
    file.shownName = shownName;
    file.position = 0;
    file.bufferStart = 0;
    file.bufferFill = 0;
    if (file.bufferSize < kBufferSize) {
        SizeBuffer(file, kBufferSize);
    }
    file.bufferDirty = false;
}

// Writes the buffered bytes that the file does not have yet. A write that
// stores nothing counts as a full disk.
Outcome Flush(ByteFile& file, const char* action) {
    if (!file.bufferDirty) {
        return Success();
    }
    std::size_t from = file.dirtyFrom;
    while (from < file.dirtyTo) {
        const ssize_t n = pwrite(file.fd, file.buffer.get() + from, file.dirtyTo - from,
                                 file.bufferStart + static_cast<std::int64_t>(from));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Failure(file, action, n < 0 ? errno : ENOSPC);
        }
        from += static_cast<std::size_t>(n);
    }
    file.bufferDirty = false;
    return Success();
}

Outcome Open(ByteFile& file, const std::string& path, const std::string& shownName, int flags,
             const char* action) {
    file.path = path;
    file.shownName = shownName;
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failure(file, action, errno);
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return Failure(file, action, EISDIR);
    }
    Attach(file, fd, path, shownName);
    return Success();
}

// A name that leads to something other than a file's bytes is refused as the
// system refuses a directory, with what it is in words.
Outcome NotAFile(const ByteFile& file, FileKind kind) {
    if (kind == FileKind::Directory) {
        return Failure(file, "open", EISDIR);
    }
    Outcome refused;
    refused.code = kCodeAccessDenied;
    refused.action = "open";
    refused.subject = file.shownName;
    refused.detail = NotAFileWords(kind);
    return refused;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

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

const char* NotAFileWords(FileKind kind) {
    switch (kind) {
    case FileKind::Pipe:
        return "it is a named pipe, not a file";
    case FileKind::Directory:
        return "it is a directory, not a file";
    case FileKind::CharacterDevice:
        return "it is a character device, not a file";
    case FileKind::BlockDevice:
        return "it is a block device, not a file";
    case FileKind::Socket:
        return "it is a socket, not a file";
    default:
        return "it is not a file";
    }
}

// One table from the system's error numbers to the operation codes the user sees.
int CodeForSystemError(int sysError, const std::string& path) {
    switch (sysError) {
    case ENOENT: {
        const std::size_t slash = path.find_last_of('/');
        const std::string directory =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        return IsDirectory(directory) ? kCodeFileNotFound : kCodePathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kCodePathNotFound;
    case EMFILE:
    case ENFILE:
        return kCodeTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return kCodeAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kCodeDiskFull;
    case EROFS:
        return kCodeWriteProtected;
    default:
        return kCodeGeneralFailure; // EIO and everything else
    }
}

Outcome OpenForReading(ByteFile& file, const std::string& path) {
    file.path = path;
    file.shownName = path;
    // Devices are not opened at all: opening one may act (a tape rewinds, a
    // line waits for its carrier).
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        const FileKind kind = KindOf(info);
        if (kind != FileKind::Regular && kind != FileKind::Pipe && kind != FileKind::Directory) {
            return NotAFile(file, kind);
        }
    }
    // Without O_NONBLOCK a named pipe would not open until a writer came.
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failure(file, "open", errno);
    }
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return Failure(file, "open", error);
    }
    const FileKind kind = KindOf(info);
    if (kind != FileKind::Regular && kind != FileKind::Pipe) {
        close(fd);
        return NotAFile(file, kind);
    }
    Attach(file, fd, path, path);
    file.kind = kind;
    if (kind == FileKind::Regular) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return Success();
}

Outcome ReadFromPipe(ByteFile& file, std::int64_t limit, int alsoWatchFd, PipeReading& reading) {
    // The pipe's bytes gather in the buffer, which then stands for the whole file.
    file.inMemory = true;
    file.bufferStart = 0;
    while (!reading.ended && !reading.tooLong) {
        // A wait before every read: a named pipe that no writer has opened yet
        // reads as ended, while the wait lasts until a writer has written.
        pollfd waits[2] = {{file.fd, POLLIN, 0}, {alsoWatchFd, POLLIN, 0}};
        const int ready = poll(waits, alsoWatchFd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) {
            return Failure(file, "read", errno);
        }
        if (ready < 0 || (alsoWatchFd >= 0 && waits[1].revents != 0)) {
            return Success(); // a signal, or input for the caller
        }
        if (file.bufferFill == file.bufferSize) {
            const std::size_t room = static_cast<std::size_t>(limit) + 1; // one more shows excess
            try {
                SizeBuffer(file, std::min(std::max(file.bufferSize * 2, kBufferSize), room));
            } catch (const std::bad_alloc&) {
                return Failure(file, "read", ENOMEM);
            }
        }
        const ssize_t n =
            read(file.fd, file.buffer.get() + file.bufferFill, file.bufferSize - file.bufferFill);
        if (n > 0) {
            file.bufferFill += static_cast<std::size_t>(n);
            reading.tooLong = static_cast<std::int64_t>(file.bufferFill) > limit;
        } else if (n == 0) {
            reading.ended = true;
        } else if (errno == EINTR) {
            return Success();
        } else if (errno != EAGAIN) {
            return Failure(file, "read", errno);
        }
    }
    return Success();
}

Outcome CreateExclusive(ByteFile& file, const std::string& path, const std::string& shownName) {
    return Open(file, path, shownName, O_RDWR | O_CREAT | O_EXCL, "create");
}

Outcome OpenForUpdate(ByteFile& file, const std::string& path, const std::string& shownName) {
    return Open(file, path, shownName, O_RDWR, "reopen");
}

Outcome CloseFile(ByteFile& file) {
    const Outcome flushed = Flush(file, "write");
    const int fd = file.fd;
    file.fd = -1;
    file.bufferFill = 0;
    if (close(fd) != 0 && errno != EINTR && flushed.code == 0) {
        return Failure(file, "close", errno);
    }
    return flushed;
}

Outcome SyncFile(ByteFile& file) {
    const Outcome flushed = Flush(file, "write");
    if (flushed.code != 0) {
        return flushed;
    }
    if (fsync(file.fd) != 0) {
        return Failure(file, "write", errno);
    }
    return Success();
}

Outcome SeekTo(ByteFile& file, std::int64_t offset) {
    if (offset < 0) {
        return Failure(file, "move in", EINVAL);
    }
    file.position = offset;
    return Success();
}

Outcome FileLength(ByteFile& file, std::int64_t& length) {
    if (file.inMemory) {
        length = static_cast<std::int64_t>(file.bufferFill);
        return Success();
    }
    const Outcome flushed = Flush(file, "write");
    if (flushed.code != 0) {
        return flushed;
    }
    struct stat info {};
    if (fstat(file.fd, &info) != 0) {
        return Failure(file, "find the length of", errno);
    }
    length = info.st_size;
    return Success();
}

Outcome ReadByte(ByteFile& file, std::uint8_t& byte) {
    const std::int64_t offset = file.position - file.bufferStart;
    if (file.inMemory && (offset < 0 || offset >= static_cast<std::int64_t>(file.bufferFill))) {
        return EndOfFile(file);
    }
    if (offset < 0 || offset >= static_cast<std::int64_t>(file.bufferFill)) {
        const Outcome flushed = Flush(file, "write");
        if (flushed.code != 0) {
            return flushed;
        }
        ssize_t n;
        do {
            n = pread(file.fd, file.buffer.get(), file.bufferSize, file.position);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            file.bufferFill = 0;
            return Failure(file, "read", errno);
        }
        file.bufferStart = file.position;
        file.bufferFill = static_cast<std::size_t>(n);
        if (n == 0) {
            return EndOfFile(file);
        }
    }
    byte = file.buffer[static_cast<std::size_t>(file.position - file.bufferStart)];
    ++file.position;
    return Success();
}

Outcome WriteByte(ByteFile& file, std::uint8_t byte) {
    std::int64_t offset = file.position - file.bufferStart;
    // The buffer takes the byte when it lies inside or right behind the bytes it holds.
    if (offset < 0 || offset > static_cast<std::int64_t>(file.bufferFill) ||
        offset >= static_cast<std::int64_t>(file.bufferSize)) {
        const Outcome flushed = Flush(file, "write");
        if (flushed.code != 0) {
            return flushed;
        }
        file.bufferStart = file.position;
        file.bufferFill = 0;
        offset = 0;
    }
    const std::size_t at = static_cast<std::size_t>(offset);
    file.buffer[at] = byte;
    if (at == file.bufferFill) {
        ++file.bufferFill;
    }
    if (!file.bufferDirty) {
        file.bufferDirty = true;
        file.dirtyFrom = at;
        file.dirtyTo = at + 1;
    } else {
        file.dirtyFrom = at < file.dirtyFrom ? at : file.dirtyFrom;
        file.dirtyTo = at + 1 > file.dirtyTo ? at + 1 : file.dirtyTo;
    }
    ++file.position;
    return Success();
}

Outcome ReadBytes(ByteFile& file, std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // One byte through ReadByte, which fills the buffer when it must; then
        // what the buffer holds behind it, copied at once.
        const Outcome first = ReadByte(file, *bytes);
        if (first.code != 0) {
            return first;
        }
        ++bytes;
        --count;
        const auto at = static_cast<std::size_t>(file.position - file.bufferStart);
        const std::size_t taken = std::min(count, file.bufferFill - at);
        std::memcpy(bytes, file.buffer.get() + at, taken);
        bytes += taken;
        count -= taken;
        file.position += static_cast<std::int64_t>(taken);
    }
    return Success();
}
