// SPDX-License-Identifier: GPL-2.0-or-later
// cmd_line FILE: runs the command line that FILE holds (UTF-8, one line)
// through cmd /c "LINE", exactly as written, as a script that hands a line
// to cmd does, and ends with its status.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: cmd_line FILE\n", stderr);
        return 2;
    }
    std::FILE* in = _wfopen(argv[1], L"rb");
    if (in == nullptr) {
        return 2;
    }
    std::string line;
    for (int c = std::fgetc(in); c != EOF && c != '\n' && c != '\r'; c = std::fgetc(in)) {
        line += static_cast<char>(c);
    }
    std::fclose(in);
    std::wstring wide(static_cast<std::size_t>(line.size()), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    // cmd /c takes off the first and the last quote of what follows it.
    std::wstring command = L"cmd.exe /c \"" + wide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("cannot run cmd: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
