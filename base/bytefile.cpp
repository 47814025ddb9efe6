// SPDX-License-Identifier: GPL-2.0-or-later
// Byte-at-a-time reading over the platform's file system. One buffer a file
// holds the bytes around the current position, so that reading a file byte by
// byte costs one system call per buffer, not per byte.

#include "base/bytefile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

Outcome Success() {
    return Outcome{};
}

Outcome EndOfFile(const ByteFile& file) {
    Outcome failed;
    failed.code = kStatusReadPastEnd;
    failed.action = "read";
    failed.subject = file.shownName;
    failed.detail = "the file ends too early";
    return failed;
}

// Sizes the buffer, keeping the bytes it holds. Its new bytes are left as the
// allocator gives them: a small file's track or picture never touches most of
// a buffer, whose pages then cost neither clearing nor memory.
void SizeBuffer(ByteFile& file, std::size_t size) {
    // Left uninitialised on purpose (new without a value).
    std::unique_ptr<std::uint8_t[]> sized(new std::uint8_t[size]);
    if (file.buffer != nullptr) {
        std::memcpy(sized.get(), file.buffer.get(), std::min(file.bufferFill, size));
    }
    file.buffer = std::move(sized);
    file.bufferSize = size;
}

void Attach(ByteFile& file, SystemHandle handle, const std::string& path,
            const std::string& shownName) {
    file.handle = handle;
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
}

// A name that leads to something other than a file's bytes is refused as the
// system refuses a directory, with what it is in words.
Outcome NotAFile(const ByteFile& file, FileKind kind) {
    if (kind == FileKind::Directory) {
        return FileFailure(file, "open", EISDIR);
    }
    Outcome refused;
    refused.code = kStatusAccessDenied;
    refused.action = "open";
    refused.subject = file.shownName;
    refused.detail = NotAFileWords(kind);
    return refused;
}

} // namespace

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

Outcome FileFailure(const ByteFile& file, const char* action, int sysError) {
    return SystemFailure(file.path, file.shownName, action, sysError);
}

Outcome SystemFailure(const std::string& path, std::string_view subject, const char* action,
                      int sysError) {
    Outcome failed;
    failed.code = CodeForSystemError(sysError, path);
    failed.sysError = sysError;
    failed.action = action;
    failed.subject = subject;
    return failed;
}

Outcome OpenForReading(ByteFile& file, const std::string& path) {
    file.path = path;
    file.shownName = path;
    // Devices are not opened at all: opening one may act (a tape rewinds, a
    // line waits for its carrier).
    FileKind kind = FileKind::Regular;
    if (KindAtPath(path, kind) == 0 && kind != FileKind::Regular && kind != FileKind::Pipe &&
        kind != FileKind::Directory) {
        return NotAFile(file, kind);
    }
    SystemHandle handle = kNoHandle;
    const int error = OpenSystemFile(path, OpenMode::Read, handle, kind);
    if (error != 0) {
        return FileFailure(file, "open", error);
    }
    if (kind != FileKind::Regular && kind != FileKind::Pipe) {
        CloseSystemFile(handle);
        return NotAFile(file, kind);
    }
    Attach(file, handle, path, path);
    file.kind = kind;
    return Success();
}

Outcome ReadFromPipe(ByteFile& file, std::int64_t limit, SystemHandle alsoWatch,
                     PipeReading& reading) {
    // The pipe's bytes gather in the buffer, which then stands for the whole file.
    file.inMemory = true;
    file.bufferStart = 0;
    while (!reading.ended && !reading.tooLong) {
        // A wait before every read: a named pipe that no writer has opened yet
        // reads as ended, while the wait lasts until a writer has written.
        PipeWait found = PipeWait::Input;
        const int waited = WaitForPipe(file.handle, alsoWatch, found);
        if (waited != 0) {
            return FileFailure(file, "read", waited);
        }
        if (found == PipeWait::Interrupted || found == PipeWait::OtherInput) {
            return Success(); // a signal, or input for the caller
        }
        if (file.bufferFill == file.bufferSize) {
            const std::size_t room = static_cast<std::size_t>(limit) + 1; // one more shows excess
            try {
                SizeBuffer(file, std::min(std::max(file.bufferSize * 2, kBufferSize), room));
            } catch (const std::bad_alloc&) {
                return FileFailure(file, "read", ENOMEM);
            }
        }
        std::size_t got = 0;
        bool ended = false;
        const int error = ReadPipeNow(file.handle, file.buffer.get() + file.bufferFill,
                                      file.bufferSize - file.bufferFill, got, ended);
        if (error == EINTR) {
            return Success();
        }
        if (error != 0) {
            return FileFailure(file, "read", error);
        }
        file.bufferFill += got;
        reading.tooLong = static_cast<std::int64_t>(file.bufferFill) > limit;
        reading.ended = ended;
    }
    return Success();
}

ByteFile::~ByteFile() {
    if (handle != kNoHandle) {
        CloseSystemFile(handle);
    }
}

Outcome CloseFile(ByteFile& file) {
    const SystemHandle handle = file.handle;
    file.handle = kNoHandle;
    file.bufferFill = 0;
    const int error = CloseSystemFile(handle);
    if (error != 0) {
        return FileFailure(file, "close", error);
    }
    return Success();
}

Outcome SeekTo(ByteFile& file, std::int64_t offset) {
    if (offset < 0) {
        return FileFailure(file, "move in", EINVAL);
    }
    file.position = offset;
    return Success();
}

Outcome FileLength(ByteFile& file, std::int64_t& length) {
    if (file.inMemory) {
        length = static_cast<std::int64_t>(file.bufferFill);
        return Success();
    }
    const int error = SystemFileLength(file.handle, length);
    if (error != 0) {
        return FileFailure(file, "find the length of", error);
    }
    return Success();
}

Outcome ReadByte(ByteFile& file, std::uint8_t& byte) {
    const std::int64_t offset = file.position - file.bufferStart;
    if (file.inMemory && (offset < 0 || offset >= static_cast<std::int64_t>(file.bufferFill))) {
        return EndOfFile(file);
    }
    if (offset < 0 || offset >= static_cast<std::int64_t>(file.bufferFill)) {
        std::size_t got = 0;
        const int error =
            ReadSystemFile(file.handle, file.buffer.get(), file.bufferSize, file.position, got);
        if (error != 0) {
            file.bufferFill = 0;
            return FileFailure(file, "read", error);
        }
        file.bufferStart = file.position;
        file.bufferFill = got;
        if (got == 0) {
            return EndOfFile(file);
        }
    }
    byte = file.buffer[static_cast<std::size_t>(file.position - file.bufferStart)];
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
