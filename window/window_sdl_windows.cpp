// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL window's Windows side: SDL's own Windows video driver, which needs
// no watching, and the font from beside the program or the system's fonts.

#include "window/window_sdl_platform.hpp"

#include "base/file_windows.hpp"
#include "base/paths.hpp"

#include <SDL.h>
#include <windows.h>

#include <array>
#include <string>

namespace {

// The font shipped beside the program, then the fonts Windows comes with,
// closest to it first.
constexpr std::array<const wchar_t*, 3> kFontFiles{L"DejaVuSans.ttf", L"segoeui.ttf", L"arial.ttf"};

// The folder the running program's file is in, with its final backslash;
// empty when the system does not say.
std::wstring ProgramFolder() {
    const std::string program = ProgramFile("");
    return Utf16Of(std::string_view(program).substr(0, NameStart(program)));
}

// The system's fonts folder, with its final backslash; empty when unknown.
std::wstring SystemFontFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    return folder + L"\\Fonts\\";
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

// SDL's Windows driver is the only one built in; one named in the
// environment is left alone all the same.
void ChooseVideoDriver() {}

// The program is entered at its own main, not through SDL's. SDL's Windows
// driver starts even where no window can be shown (under wine without a
// display, say): a hidden window, made and gone at once, proves a desktop.
int StartVideo() {
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return -1;
    }
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return -1;
    }
    SDL_DestroyWindow(probe);
    return 0;
}

std::string NoDisplayReason(const char* sdlReason) {
    std::string reason = sdlReason;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return "no desktop to show it on (" + reason + ")";
}

// A Windows program has no descriptor limit that the window could meet.
int DisplayResourceShortage() {
    return 0;
}

// SDL's Windows driver reports a lost window as its close, through its events.
void WatchDisplay() {}

bool FindWindowFontFile(std::string& path, std::string& reason) {
    const std::wstring beside = ProgramFolder();
    if (!beside.empty() && IsFile(beside + kFontFiles[0])) {
        path = Utf8Of(beside + kFontFiles[0]);
        return true;
    }
    const std::wstring system = SystemFontFolder();
    if (!system.empty()) {
        for (const wchar_t* name : kFontFiles) {
            if (IsFile(system + name)) {
                path = Utf8Of(system + name);
                return true;
            }
        }
    }
    reason = "no font found (DejaVuSans.ttf beside the program, or in the system's fonts folder)";
    return false;
}
