// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's own character set (the TI-89's), as libticonv converts it:
// what a typed character becomes on the calculator, and whether it has it at
// all.
// Text inside the programs is UTF-8; the terminal's bytes are UTF-8 or, on a
// terminal that is not UTF-8, Latin-1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class TextEncoding { Utf8, Latin1 };

// Unicode's characters: every value up to the largest, surrogates excepted.
constexpr char32_t kLargestCharacter = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The encoding the locale gives the terminal and the command line: UTF-8 when
// the first of LC_ALL, LC_CTYPE and LANG that is set names UTF-8, else Latin-1.
TextEncoding LocaleTextEncoding();

// What one character becomes in a track's name or comment.
enum class CalculatorCharacter {
    Stored,      // the calculator has it; its code is 32 to 255, 127 excepted
    Missing,     // the calculator's character set lacks it
    ControlCode, // the calculator has it, but as a code below 32 or 127, which text never holds
};

// The calculator's code of a Unicode character, as libticonv converts it.
CalculatorCharacter CalculatorCodeOf(char32_t character, unsigned char& code);

// Decodes the UTF-8 character at text[at] and moves at behind it; false (at
// unchanged) when no whole, well-formed character starts there.
bool NextUtf8Character(std::string_view text, std::size_t& at, char32_t& character);
// Appends the UTF-8 bytes of a character.
void AppendUtf8(std::string& text, char32_t character);

// Latin-1 bytes as UTF-8 text.
std::string Latin1AsUtf8(std::string_view bytes);
// Bytes in the given encoding as UTF-8 text; UTF-8 is passed on unchanged.
std::string TextAsUtf8(std::string_view bytes, TextEncoding encoding);
// A track's two texts.
enum class TrackText { Name, Comment };

// What makes a text a track holds as its name or comment one that no such
// text may be: a control code (below 32, or 127); in a comment, more
// characters than an answer line takes; in a name, a sign that some system
// reads as a folder's edge ("/", "\\" or ":") or a folder's own name ("." or
// ".."), a blank, or a "-" first, which a command line takes for an option
// (the calculator's names hold neither): a track's file is named by its name,
// and a name read from a file must name no folder and read as a name on a
// command line (a typed one is used as typed).
enum class StoredTextFlaw { None, ControlCode, TooLong, FolderSign, FolderName, Blank, OptionSign };

// Whether the flaw matters only where the name names a file.
constexpr bool IsFileNameFlaw(StoredTextFlaw flaw) {
    return flaw == StoredTextFlaw::FolderSign || flaw == StoredTextFlaw::FolderName ||
           flaw == StoredTextFlaw::Blank || flaw == StoredTextFlaw::OptionSign;
}

// What the texts hold, in words, for the programs' refusals and checks.
constexpr const char* kStoredTextCodes = "codes 32 to 255, 127 excepted";
constexpr const char* kStoredNameForm =
    "a file's name alone, without a folder, that a command line takes as a name: no \"/\", "
    "\"\\\", \":\" or blank, not \".\" or \"..\", and no \"-\" first";

struct StoredTextFault {
    StoredTextFlaw flaw = StoredTextFlaw::None;
    std::size_t at = 0; // the code at fault, from 0 (for TooLong, the first one too many)
};

// The one judgement of stored texts, for tracks read and tracks remade alike:
// the first fault of the codes (in the calculator's character set, as
// stored), or StoredTextFlaw::None. A control code anywhere is found before a
// flaw of a file's name, so that a caller that keeps such a name under another
// file name still finds it.
StoredTextFault StoredTextFaultOf(TrackText kind, std::string_view codes);

// Calculator codes (as a track stores them) as UTF-8 text, as libticonv
// converts them, up to the first code 0; every code from 1 to 255 has its
// character.
std::string CalculatorCodesAsUtf8(std::string_view codes);
