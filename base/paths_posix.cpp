// SPDX-License-Identifier: GPL-2.0-or-later
// Names of files and the command line on POSIX systems: Linux, and the web
// page's in-memory file system. A name may hold any byte but "/", which
// separates its folders, and the zero byte; commands are typed into a POSIX
// shell.

#include "base/paths.hpp"

#include "base/escape.hpp"

bool IsPathSeparator(char c) {
    return c == '/';
}

std::size_t NameStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

NameRule BrokenNameRule(std::string_view) {
    return NameRule{}; // the file system says what it refuses, when asked
}

std::string CommandWord(std::string_view text) {
    return ShellWord(text);
}

std::string ProgramFile(const std::string& startedAs) {
    return startedAs;
}

const char* const kProgramFileSuffix = "";

std::string ManualLine(std::string_view program) {
    const std::string name(program);
    return "The manual: man " + name + ", or man ./docs/man/" + name + ".1 in the source tree.\n";
}
