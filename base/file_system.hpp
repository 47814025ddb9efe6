// SPDX-License-Identifier: GPL-2.0-or-later
// The platform's file system under the byte files and the durable replace:
// one implementation a platform, chosen at link time (file_posix.cpp for Linux
// and the web page's in-memory file system, file_windows.cpp for Windows).
// Every operation gives 0 or the system's error as an errno value, so that one
// table (CodeForSystemError) turns failures into statuses on every platform.
#pragma once

#include "base/calculator_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The platform's own handle of an open file: a descriptor, or a Windows handle.
using SystemHandle = std::intptr_t;
constexpr SystemHandle kNoHandle = -1;

// What stands at a name.
enum class FileKind { Regular, Pipe, Directory, CharacterDevice, BlockDevice, Socket, Other };

enum class OpenMode {
    Read,      // an existing file or pipe, for reading; opening never waits for a writer
    CreateNew, // a new file that must not exist yet, for reading and writing
};

// What a name leads to, through links, without opening it.
int KindAtPath(const std::string& path, FileKind& kind);
// Opens the name; kind is what the open handle turned out to be.
int OpenSystemFile(const std::string& path, OpenMode mode, SystemHandle& handle, FileKind& kind);
// Reads up to count bytes at offset; got 0 at the end of the file.
int ReadSystemFile(SystemHandle handle, std::uint8_t* bytes, std::size_t count, std::int64_t offset,
                   std::size_t& got);
// Writes up to count bytes at offset; put 0 means nothing could be stored.
int WriteSystemFile(SystemHandle handle, const std::uint8_t* bytes, std::size_t count,
                    std::int64_t offset, std::size_t& put);
int SystemFileLength(SystemHandle handle, std::int64_t& length);
// Forces what was written to the disk.
int SyncSystemFile(SystemHandle handle);
int CloseSystemFile(SystemHandle handle);

// What waiting for a pipe's next bytes found.
enum class PipeWait { Input, Ended, Interrupted, OtherInput };
// Waits until the pipe has bytes or has ended, a signal arrives, or alsoWatch
// (unless kNoHandle) has input; a named pipe without a writer waits for one.
int WaitForPipe(SystemHandle pipe, SystemHandle alsoWatch, PipeWait& found);
// Reads what the pipe holds now, without waiting: got 0 and ended at its end.
int ReadPipeNow(SystemHandle pipe, std::uint8_t* bytes, std::size_t count, std::size_t& got,
                bool& ended);

bool IsDirectoryPath(const std::string& path);

// Which file a handle or a name is: the same file has the same identity,
// under any of its names.
struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};
FileIdentity IdentityOfHandle(SystemHandle handle);
FileIdentity IdentityAtPath(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The file a name leads to through any symbolic links, so that replacing it
// leaves the links as they are; the name itself where the platform has none.
std::string ThroughLinks(const std::string& path);

// The first symbolic link on the way from the name to its file that another
// user may have planted: one in a shared folder (writable by all, with the
// sticky bit, as /tmp is) whose owner is neither the user running the program
// nor the folder's owner. Such a link leads wherever its owner likes, so it is
// never written through, as the system's protected-links rule has it whatever
// that rule is set to. Empty when there is none, and where the platform has
// no such folders.
std::string PlantedLinkOnTheWay(const std::string& path);

// What a name that a new file is to replace holds now.
struct ReplaceTarget {
    bool exists = false;
    FileKind kind = FileKind::Regular;
    int refusal = 0; // the error a create over it would meet (a loop of links, no write access)
};
ReplaceTarget TargetAtPath(const std::string& path);
// Gives the new file the old one's permissions (and, where the system allows,
// its owner and group), so that replacing it changes nothing but its content.
void TakeAttributesOf(const std::string& oldPath, SystemHandle fresh);
// Puts the finished file from in place of to, replacing what is there at once.
int ReplaceFileWith(const std::string& from, const std::string& to);
// Makes a replace in the folder of path reach the disk (where folders can be synced).
int SyncFolderOf(const std::string& path);
int RemoveFile(const std::string& path);

// The system's words for an error number.
const char* SystemErrorText(int sysError);

// The standard streams, as the process got them.
bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();
// Whether standard output is a console that takes text rather than bytes (a
// Windows console, written in UTF-16): never on POSIX systems, whose
// terminals take the bytes of UTF-8.
bool StandardOutputIsConsole();
// Writes all of text to standard error, as far as it can be written: to a
// console as its characters, to a file or a pipe as UTF-8.
void WriteStandardError(std::string_view text);
// Writes text to standard output, as standard error is written; 0 or the
// write's error.
int WriteStandardOutput(std::string_view text);
// Closes standard output, so that a failed write the system reports only at
// the close is seen; 0 when it was never open.
int CloseStandardOutput();

// The program's arguments as the run reads them: UTF-8 where the platform
// keeps them in UTF-16 (Windows), else the bytes of the command line. argv
// points into texts and ends with a null pointer, as main's does.
struct ProgramArguments {
    std::vector<std::string> texts;
    std::vector<char*> argv;
    int argc = 0;
};
void TakeProgramArguments(int argc, char** argv, ProgramArguments& arguments);
// What the command line's texts are in: the locale's encoding on POSIX
// systems, UTF-8 on Windows (after TakeProgramArguments).
TextEncoding CommandLineEncoding();
