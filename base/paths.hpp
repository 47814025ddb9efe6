// SPDX-License-Identifier: GPL-2.0-or-later
// Names of files as the platform writes them, and the words of its command
// line: where a name's folder ends, the names it refuses for a new file, how a
// word is quoted for its command interpreter, where the running program lies
// and where its manual is. One implementation a platform, chosen at link time
// (paths_posix.cpp for Linux and the web page, paths_windows.cpp for
// Windows); the helpers built on them (paths.cpp) are the same everywhere.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// Whether c separates folders in a path: "/" on POSIX systems, "\" and "/"
// on Windows.
bool IsPathSeparator(char c);

// Where the name's own part begins: behind its last separator (and on
// Windows behind a drive, as in "C:x"); 0 for a name without a folder.
std::size_t NameStart(std::string_view path);

// The name's own part, without its folder: the file's name alone.
inline std::string_view FileNameOf(std::string_view path) {
    return path.substr(NameStart(path));
}

// The folder a name lies in: "." for a bare name, the root itself ("/",
// "C:\") for a name in the root.
std::string FolderOf(const std::string& path);

// A rule of the platform that a name for a new file breaks (on Windows: a
// device's name such as CON or COM1, a character it forbids, a dot or a blank
// at a name's end, which it would drop), in words that say which rule and
// where; status is the one the refusal ends with where no option gave the
// name. No words where the platform takes the name as it is.
struct NameRule {
    int status = 0;
    std::string words;
};
NameRule BrokenNameRule(std::string_view path);

// The text as one word of the command interpreter the user types commands
// into (a POSIX shell, or Windows' cmd), for a command that a message offers
// to be pasted and run: that interpreter gives the program the text itself,
// and nothing in the word can break the message's line or act on the terminal.
std::string CommandWord(std::string_view text);

// The running program's file, for naming the programs beside it: on POSIX
// systems the name it was started by (a bare name is found on the PATH), on
// Windows its full path.
std::string ProgramFile(const std::string& startedAs);
// What a program's file name ends in: ".exe" on Windows.
extern const char* const kProgramFileSuffix;

// The last line of a program's --help, which says where its manual is: the
// manual pages, or the README.txt beside the programs on Windows.
std::string ManualLine(std::string_view program);

// A name for the unfinished file that is to replace the file at target:
// "<folder>.<name>.XXXXXX" in the target's own folder, so that the final
// rename stays within one file system and a plain listing does not show it.
// It fits wherever the target's name fits: a name too long to take the eight
// characters more gives up its last eight.
std::string TemporaryNameBeside(std::string_view target, std::mt19937& random);
