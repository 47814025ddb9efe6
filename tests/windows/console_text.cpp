// SPDX-License-Identifier: GPL-2.0-or-later
// console_text OUT COMMAND...: runs COMMAND in this console, then reads back
// what the console shows, as the UTF-16 characters it holds, and writes each
// line (blanks at its end dropped) as UTF-8 into the file OUT, then "status N"
// with COMMAND's exit status.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The command line after the first two words (this program and OUT).
wchar_t* AfterTwoWords(wchar_t* line) {
    for (int word = 0; word < 2; ++word) {
        bool quoted = false;
        while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
            quoted ^= *line == L'"';
            ++line;
        }
        while (*line == L' ' || *line == L'\t') {
            ++line;
        }
    }
    return line;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: console_text OUT COMMAND...\n", stderr);
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, AfterTwoWords(GetCommandLineW()), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        std::printf("cannot run the command: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);

    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &screen)) {
        std::printf("no console to read back: error %lu\n", GetLastError());
        return 2;
    }
    std::FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr) {
        return 2;
    }
    std::vector<wchar_t> row(static_cast<std::size_t>(screen.dwSize.X));
    for (SHORT y = 0; y <= screen.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()),
                                    COORD{0, y}, &got);
        while (got > 0 && row[got - 1] == L' ') {
            --got;
        }
        std::string text(4 * got + 1, '\0');
        text.resize(static_cast<std::size_t>(
            WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(got), text.data(),
                                static_cast<int>(text.size()), nullptr, nullptr)));
        std::fprintf(out, "%s\n", text.c_str());
    }
    std::fprintf(out, "status %lu\n", status);
    std::fclose(out);
    return 0;
}
