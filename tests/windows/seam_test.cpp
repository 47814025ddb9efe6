// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows seams' rules, run under wine by tests/windows/windows_under_wine.py:
//   seam_test                     checks the tables below; status 0 when all hold
//   seam_test --words IN OUT      writes CommandWord of each line of IN into OUT
//   seam_test --arguments OUT ... writes its arguments, as the programs take
//                                 them from the command line, into OUT, a line each
// Texts in the files are UTF-8, lines end in LF.

#include "base/file_system.hpp"
#include "base/file_windows.hpp"
#include "base/paths.hpp"
#include "base/status.hpp"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The one result the checks share: they only add to it, and RunTables turns it into the exit
// status after the last of them.
int failures = 0;

// A broken rule is printed and counted but does not end the run, so a single run lists the broken
// cases of every table.
void Expect(bool holds, const std::string& what) {
    if (!holds) {
        ++failures;
        std::printf("FAIL %s\n", what.c_str());
    }
}

// Both texts are printed in quotes so that an empty text or a blank at the end shows: "sub " and
// "sub" would otherwise look alike.
void ExpectEqual(const std::string& got, const std::string& wanted, const std::string& what) {
    Expect(got == wanted, what + ": got \"" + got + "\", wanted \"" + wanted + "\"");
}

// Where a name's folder ends, on every form of path Windows takes.
void CheckFoldersAndNames() {
    // A bare name lies in ".", and separators before the name are dropped, even doubled ones. A
    // root keeps its last backslash, because "C:\" is the top of the drive while "C:" is the
    // drive's current folder; the top of a share keeps it too.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"oval.89s", "oval.89s", "."},
        {"sub\\x.89s", "x.89s", "sub"},
        {"sub/x.89s", "x.89s", "sub"},
        {"sub\\\\x.89s", "x.89s", "sub"},
        {"my folder\\x.89s", "x.89s", "my folder"},
        {"C:\\h\\sub\\y.89s", "y.89s", "C:\\h\\sub"},
        {"C:\\y.89s", "y.89s", "C:\\"},
        {"C:x.89s", "x.89s", "C:"},
        {"\\y.89s", "y.89s", "\\"},
        {"\\\\server\\share\\y.89s", "y.89s", "\\\\server\\share\\"},
        {"\\\\server\\share\\dir\\y.89s", "y.89s", "\\\\server\\share\\dir"},
        {"\\\\?\\C:\\long\\y.89s", "y.89s", "\\\\?\\C:\\long"},
        {"\\\\?\\C:\\y.89s", "y.89s", "\\\\?\\C:\\"},
    };
    for (const auto& c : cases) {
        ExpectEqual(std::string(FileNameOf(c.path)), c.name, std::string("the name of ") + c.path);
        ExpectEqual(FolderOf(c.path), c.folder, std::string("the folder of ") + c.path);
    }
    // The drive's colon is thus a case of its own for FileNameOf: "C:x.89s" must give "x.89s"
    // although the colon is no separator, while "ab:c.89s" in the next table stays one name with a
    // forbidden character.
    Expect(IsPathSeparator('\\') && IsPathSeparator('/') && !IsPathSeparator(':'),
           "both slashes separate folders, a colon does not");
}

// The end of every device refusal. The table compares whole messages, so a change to the program's
// wording has to be made here too.
constexpr const char* kDevices =
    " on Windows, in every folder and with any extension (Windows keeps CON, PRN, AUX, NUL, "
    "COM1 to COM9 and LPT1 to LPT9 for its devices)";
constexpr const char* kCharacters = ", and Windows allows none of < > : \" | ? * in a name";

// The names Windows refuses, each by the rule it breaks, and the names it takes.
void CheckNameRules() {
    // Each part of a path is held to the rules, not just the last: "con\x.89s" is refused for
    // "con". Device names match in any case, with any extension and with blanks before the dot
    // ("NUL .89s"), but only whole: "con2", "com0" and "lpt10" are taken. The parts "." and ".."
    // are taken although they end in a dot.
    const struct {
        std::string path;
        int status; // 0: taken
        // The message names the part that breaks the rule, not the whole path, and shows a quote
        // inside a name with a backslash before it. It is empty for a name that is taken.
        std::string words;
    } cases[] = {
        {"oval.89s", 0, ""},
        {"sub\\o.89s", 0, ""},
        {"C:\\h\\y.89s", 0, ""},
        {"C:x.89s", 0, ""},
        {"..\\t.89s", 0, ""},
        {".\\t.89s", 0, ""},
        {"\\\\?\\C:\\a\\b.89s", 0, ""},
        {"\\\\server\\share\\t.89s", 0, ""},
        {"my file.89s", 0, ""},
        {"a.b.c", 0, ""},
        {"con2.89s", 0, ""},
        {"cons.89s", 0, ""},
        {"com0.89s", 0, ""},
        {"lpt10", 0, ""},
        {".hidden", 0, ""},
        {"\xCF\x84\xCF\x81\xCE\xBF\xCF\x87\xCE\xB9\xCE\xAC_\xE8\xB5\x9B\xE9\x81\x93.89s", 0, ""},
        {"CON", kStatusAccessDenied, "the name \"CON\" is the device CON" + std::string(kDevices)},
        {"con.89s", kStatusAccessDenied,
         "the name \"con.89s\" is the device CON" + std::string(kDevices)},
        {"CoN.tar.gz", kStatusAccessDenied,
         "the name \"CoN.tar.gz\" is the device CON" + std::string(kDevices)},
        {"NUL .89s", kStatusAccessDenied,
         "the name \"NUL .89s\" is the device NUL" + std::string(kDevices)},
        {"nul.png", kStatusAccessDenied,
         "the name \"nul.png\" is the device NUL" + std::string(kDevices)},
        {"AUX", kStatusAccessDenied, "the name \"AUX\" is the device AUX" + std::string(kDevices)},
        {"prn.bmp", kStatusAccessDenied,
         "the name \"prn.bmp\" is the device PRN" + std::string(kDevices)},
        {"COM1", kStatusAccessDenied,
         "the name \"COM1\" is the device COM1" + std::string(kDevices)},
        {"com9.89s", kStatusAccessDenied,
         "the name \"com9.89s\" is the device COM9" + std::string(kDevices)},
        {"LPT1", kStatusAccessDenied,
         "the name \"LPT1\" is the device LPT1" + std::string(kDevices)},
        {"sub\\lpt9.png", kStatusAccessDenied,
         "the name \"lpt9.png\" is the device LPT9" + std::string(kDevices)},
        {"con\\x.89s", kStatusAccessDenied,
         "the name \"con\" is the device CON" + std::string(kDevices)},
        {"a?b.89s", kStatusPathNotFound,
         "the name \"a?b.89s\" holds \"?\"" + std::string(kCharacters)},
        {"sub\\a*b", kStatusPathNotFound,
         "the name \"a*b\" holds \"*\"" + std::string(kCharacters)},
        {"a<b", kStatusPathNotFound, "the name \"a<b\" holds \"<\"" + std::string(kCharacters)},
        {"a>b", kStatusPathNotFound, "the name \"a>b\" holds \">\"" + std::string(kCharacters)},
        {"a|b", kStatusPathNotFound, "the name \"a|b\" holds \"|\"" + std::string(kCharacters)},
        {"a\"b", kStatusPathNotFound,
         "the name \"a\\\"b\" holds \"\\\"\"" + std::string(kCharacters)},
        {"ab:c.89s", kStatusPathNotFound,
         "the name \"ab:c.89s\" holds \":\"" + std::string(kCharacters)},
        {"C:\\x\\ab:c", kStatusPathNotFound,
         "the name \"ab:c\" holds \":\"" + std::string(kCharacters)},
        {"a\x01"
         "b",
         kStatusPathNotFound,
         "the name \"a\\x01b\" holds the control character 0x01, and Windows allows none in a "
         "name"},
        {"track.", kStatusPathNotFound,
         "the name \"track.\" ends in a dot, which Windows drops: it would be written as "
         "\"track\""},
        {"tr.89s ", kStatusPathNotFound,
         "the name \"tr.89s \" ends in a blank, which Windows drops: it would be written as "
         "\"tr.89s\""},
        {"sub.\\x.89s", kStatusPathNotFound,
         "the name \"sub.\" ends in a dot, which Windows drops: it would be written as \"sub\""},
        {"sub \\x.89s", kStatusPathNotFound,
         "the name \"sub \" ends in a blank, which Windows drops: it would be written as \"sub\""},
    };
    for (const auto& c : cases) {
        const NameRule rule = BrokenNameRule(c.path);
        Expect(rule.status == c.status, "the status for " + c.path + ": got " +
                                            std::to_string(rule.status) + ", wanted " +
                                            std::to_string(c.status));
        // Compared for taken names as well, so status 0 with words left in the rule also fails.
        ExpectEqual(rule.words, c.words, "the rule " + c.path + " breaks");
    }
}

// Windows counts a name's length in UTF-16 units, so the byte count of UTF-8 text would be the
// wrong measure.
std::size_t Utf16Length(const std::string& text) {
    return Utf16Of(text).size();
}

// A temporary name lies in the target's folder and fits wherever the
// target's name fits: at most 255 UTF-16 units, whatever the characters.
void CheckTemporaryNames() {
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(1);
    const std::string cjk = "\xE8\xB5\x9B"; // one UTF-16 unit, three bytes
    const struct {
        std::string target;
        // In the last row the name has 246 + 4 = 250 units; two dots and six more characters would
        // make 258. Only 242 of its characters are kept, and 1 + 242 + 1 + 6 is 250 again.
        std::string start; // what the temporary name begins with
    } cases[] = {
        {"o.89s", ".o.89s."},
        {"sub\\o.89s", "sub\\.o.89s."},
        {"C:o.89s", "C:.o.89s."},
        {"C:\\h\\o.89s", "C:\\h\\.o.89s."},
        {std::string(246, 'n') + ".89s", "." + std::string(242, 'n') + "."},
    };
    for (const auto& c : cases) {
        const std::string temporary = TemporaryNameBeside(c.target, random);
        // Searching backwards from position 0 can match only at the start. Exactly six bytes must
        // follow the start; which ones is left open.
        Expect(temporary.rfind(c.start, 0) == 0 && temporary.size() == c.start.size() + 6,
               "the temporary name for " + c.target + ": " + temporary);
    }
    std::string longest;
    // 251 characters and ".89s" make 255 units but 757 bytes, so a limit counted in bytes would
    // show up here.
    for (int i = 0; i < 251; ++i) {
        longest += cjk;
    }
    longest += ".89s"; // 255 units
    const std::string temporary = TemporaryNameBeside("sub\\" + longest, random);
    // The first four bytes are the folder "sub\", which does not count towards the name's length.
    Expect(temporary.rfind("sub\\.", 0) == 0 &&
               Utf16Length(temporary.substr(4)) <= Utf16Length(longest),
           "a temporary name no longer than a name of 255 units: " +
               std::to_string(Utf16Length(temporary.substr(4))));
}

// The form the system's calls take: whole, and \\?\ before it.
void CheckSystemPaths() {
    // The last row's wanted path depends on where the test is started, so the folder is asked for
    // at run time. For a folder that fits, the length returned leaves out the closing zero.
    wchar_t here[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, here);
    const std::string folder = Utf8Of(std::wstring(here, length));
    const struct {
        std::string path;
        std::string system;
    } cases[] = {
        {"C:\\x\\y.89s", "\\\\?\\C:\\x\\y.89s"},
        {"C:/x/y.89s", "\\\\?\\C:\\x\\y.89s"},
        {"C:\\x\\sub\\..\\y.89s", "\\\\?\\C:\\x\\y.89s"},
        {"\\\\server\\share\\y.89s", "\\\\?\\UNC\\server\\share\\y.89s"},
        {"\\\\?\\C:\\x\\y.89s", "\\\\?\\C:\\x\\y.89s"},
        {"\\\\.\\pipe\\track", "\\\\.\\pipe\\track"},
        {"y.89s", "\\\\?\\" + folder + (folder.back() == '\\' ? "" : "\\") + "y.89s"},
    };
    for (const auto& c : cases) {
        ExpectEqual(Utf8Of(SystemPath(c.path)), c.system, "the system's form of " + c.path);
    }
}

// A few words in cmd's quoting; the tests under wine run many more through cmd.
void CheckCommandWords() {
    // A word is read twice, by cmd and then by the program. The program needs \" for a quote and
    // doubled backslashes before one. For cmd that same quote ends the quoting, so a & behind it
    // needs a caret. A percent sign stands outside the quotes: in ""%"PATH"% the name between the
    // signs is "PATH" with its quotes, which is not the variable PATH. An empty text becomes "" or
    // it would vanish as an argument.
    const struct {
        std::string text;
        std::string word;
    } cases[] = {
        {"oval.bmp", "oval.bmp"},
        {"C:\\h\\sub\\pic.bmp", "C:\\h\\sub\\pic.bmp"},
        {"my pic.bmp", "\"my pic.bmp\""},
        {"", "\"\""},
        {"100%", "\"100\"%"},
        {"%PATH%", "\"\"%\"PATH\"%"},
        {"a\"b", "\"a\\\"b\""},
        {"a\"&b", "\"a\\\"^&b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"dir x\\", "\"dir x\\\\\""},
        {"a&b", "\"a&b\""},
    };
    for (const auto& c : cases) {
        ExpectEqual(CommandWord(c.text), c.word, "the command word of " + c.text);
    }
    ExpectEqual(ManualLine("vt_build"), "The manual: README.txt, in the folder of vt_build.exe.\n",
                "the manual's line");
    ExpectEqual(kProgramFileSuffix, ".exe", "a program's suffix");
}

int RunTables() {
    CheckFoldersAndNames();
    CheckNameRules();
    CheckTemporaryNames();
    CheckSystemPaths();
    CheckCommandWords();
    std::printf("%s\n", failures == 0 ? "every rule holds" : "some rules fail");
    // The status is 1 however many cases failed; the count itself is not passed on.
    return failures == 0 ? 0 : 1;
}

// Binary mode keeps a carriage return as part of the line. A last line without LF still counts, an
// LF at the very end adds no empty line, and a file that cannot be opened gives no lines.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    ProgramArguments arguments;
    TakeProgramArguments(argc, argv, arguments);
    // The modes below read these texts and not argv, so --arguments shows what
    // TakeProgramArguments made of the command line. Item 0 is the program itself.
    const std::vector<std::string>& given = arguments.texts;
    if (given.size() == 4 && given[1] == "--words") {
        // Binary, since text mode would write each LF as CR LF.
        std::ofstream out(given[3], std::ios::binary);
        for (const std::string& text : LinesOf(given[2])) {
            out << CommandWord(text) << "\n";
        }
        return 0;
    }
    // With nothing behind OUT the file is still created, and stays empty.
    if (given.size() >= 3 && given[1] == "--arguments") {
        std::ofstream out(given[2], std::ios::binary);
        for (std::size_t i = 3; i < given.size(); ++i) {
            out << given[i] << "\n";
        }
        return 0;
    }
    // Any other command line ends up here, also --words with the wrong number of files.
    return RunTables();
}
