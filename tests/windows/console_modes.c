// SPDX-License-Identifier: GPL-2.0-or-later
// console_modes PROGRAM ARGUMENTS...: prints the modes of the console's input
// and output, runs the program in the same console, and prints them again
// with the program's exit status, so that a test sees whether the program
// left the console as it found it. A Ctrl-C meant for the program does not
// end this one.
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static BOOL WINAPI KeepRunning(DWORD event) {
    (void)event;
    return TRUE;
}

static void PrintModes(void) {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    if (GetConsoleMode(input, &inputMode) && GetConsoleMode(output, &outputMode)) {
        printf("console modes: input %lx output %lx\n", (unsigned long)inputMode,
               (unsigned long)outputMode);
    } else {
        printf("console modes: none\n");
    }
    fflush(stdout);
    CloseHandle(input);
    CloseHandle(output);
}

int main(void) {
    // The command line after this program's own name, as it was given.
    wchar_t* line = GetCommandLineW();
    int quoted = 0;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        quoted ^= *line == L'"';
        ++line;
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    SetConsoleCtrlHandler(KeepRunning, TRUE);
    PrintModes();
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("console modes: cannot run the program (%lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    PrintModes();
    printf("exit status %lu\n", (unsigned long)status);
    return 0;
}
