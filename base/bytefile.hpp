// SPDX-License-Identifier: GPL-2.0-or-later
// Byte-addressed files to read: single bytes and blocks at a current position
// and moves to absolute offsets, each giving an Outcome for CheckOperation. A
// buffer underneath keeps system calls to one per buffer's worth of bytes.
// Files are written by the durable replace (replace_file.hpp).
#pragma once

#include "base/failure.hpp"
#include "base/file_system.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What stands at a name that is not a file, in words: "it is a named pipe, not a file".
const char* NotAFileWords(FileKind kind);

struct ByteFile {
    SystemHandle handle = kNoHandle;
    FileKind kind = FileKind::Regular;
    // The whole file is in the buffer and the descriptor is not read any more:
    // a pipe that was read to its end.
    bool inMemory = false;
    std::string path;      // the name the file is opened under
    std::string shownName; // the name the user knows it by, used in messages
    std::int64_t position = 0;
    // Buffered bytes [bufferStart, bufferStart + bufferFill) of the file. The
    // buffer's other bytes are not cleared: nothing reads them.
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t bufferSize = 0;
    std::int64_t bufferStart = 0;
    std::size_t bufferFill = 0;

    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    // A file still open when its run ends, however it ends, is closed.
    ~ByteFile();
};

// An existing file, for reading only. Opening never waits: a named pipe opens
// at once, writer or not. A regular file is read where it lies; a pipe (a named
// one, or standard input from one) is read whole with ReadFromPipe before
// anything else. Whatever else the name leads to (a directory, a device (a
// terminal among them), a socket) is refused with code 5 and a reason that says what it is.
Outcome OpenForReading(ByteFile& file, const std::string& path);

// How far a pipe has been read.
struct PipeReading {
    bool ended = false;   // its writers have closed it, and the file holds all it gave
    bool tooLong = false; // it gave more than the limit, and nothing more is read
};
// Takes in what a pipe gives, waiting for it, until the pipe ends or has given
// more than limit bytes in all; returns earlier when a signal arrives or
// alsoWatch (unless kNoHandle) has input, so that the caller can act on that
// and call again. An empty named pipe waits for a writer.
Outcome ReadFromPipe(ByteFile& file, std::int64_t limit, SystemHandle alsoWatch,
                     PipeReading& reading);
Outcome CloseFile(ByteFile& file);
Outcome SeekTo(ByteFile& file, std::int64_t offset);
Outcome FileLength(ByteFile& file, std::int64_t& length);
Outcome ReadByte(ByteFile& file, std::uint8_t& byte);
// Reads count bytes from the current position into bytes, from the same buffer
// as ReadByte: a row or a block costs one copy, not a call a byte.
Outcome ReadBytes(ByteFile& file, std::uint8_t* bytes, std::size_t count);

// The failure of an operation on the file, with the system's error.
Outcome FileFailure(const ByteFile& file, const char* action, int sysError);
// The same for a file at path, named subject in the line in words.
Outcome SystemFailure(const std::string& path, std::string_view subject, const char* action,
                      int sysError);
