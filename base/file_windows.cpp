// SPDX-License-Identifier: GPL-2.0-or-later
// The file system on Windows. Names are UTF-8 inside the programs and UTF-16
// at the system's calls; every file is opened in binary mode (the handles
// never translate line ends); the system's errors become errno values, so
// that one table turns them into statuses on every platform.

#include "base/file_system.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

HANDLE HandleOf(SystemHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The errno value that stands for a Windows error in the programs' one table.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return EIO;
    }
}

int LastErrno() {
    return ErrnoOf(GetLastError());
}

FileKind KindOfAttributes(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
}

FileKind KindOfHandle(HANDLE handle) {
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(handle, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return FileKind::Directory;
        }
        return FileKind::Regular;
    }
    case FILE_TYPE_PIPE:
        return FileKind::Pipe;
    case FILE_TYPE_CHAR:
        return FileKind::CharacterDevice;
    default:
        return FileKind::Other;
    }
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// A chunk the system's calls take at once.
constexpr std::size_t kLargestCall = 1u << 30;

} // namespace

int KindAtPath(const std::string& path, FileKind& kind) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return LastErrno();
    }
    kind = KindOfAttributes(attributes);
    return 0;
}

int OpenSystemFile(const std::string& path, OpenMode mode, SystemHandle& handle, FileKind& kind) {
    const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == OpenMode::CreateNew ? CREATE_NEW : OPEN_EXISTING;
    // Others may read a track being made, and replace or remove the picture
    // being read, as on POSIX systems.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE opened = CreateFileW(Wide(path).c_str(), access, sharing, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return LastErrno();
    }
    kind = KindOfHandle(opened);
    if (kind == FileKind::Directory && mode != OpenMode::Read) {
        CloseHandle(opened);
        return EISDIR;
    }
    handle = reinterpret_cast<SystemHandle>(opened);
    return 0;
}

int ReadSystemFile(SystemHandle handle, std::uint8_t* bytes, std::size_t count, std::int64_t offset,
                   std::size_t& got) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    const DWORD asked = static_cast<DWORD>(count < kLargestCall ? count : kLargestCall);
    if (!ReadFile(HandleOf(handle), bytes, asked, &read, &at)) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF) {
            return ErrnoOf(error);
        }
    }
    got = read;
    return 0;
}

int WriteSystemFile(SystemHandle handle, const std::uint8_t* bytes, std::size_t count,
                    std::int64_t offset, std::size_t& put) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(count < kLargestCall ? count : kLargestCall);
    if (!WriteFile(HandleOf(handle), bytes, asked, &written, &at)) {
        return LastErrno();
    }
    put = written;
    return 0;
}

int SystemFileLength(SystemHandle handle, std::int64_t& length) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(HandleOf(handle), &size)) {
        return LastErrno();
    }
    length = size.QuadPart;
    return 0;
}

int SyncSystemFile(SystemHandle handle) {
    return FlushFileBuffers(HandleOf(handle)) ? 0 : LastErrno();
}

int CloseSystemFile(SystemHandle handle) {
    return CloseHandle(HandleOf(handle)) ? 0 : LastErrno();
}

// A pipe on Windows is read as it comes: a read waits for bytes or the end.
int WaitForPipe(SystemHandle, SystemHandle, PipeWait& found) {
    found = PipeWait::Input;
    return 0;
}

int ReadPipeNow(SystemHandle pipe, std::uint8_t* bytes, std::size_t count, std::size_t& got,
                bool& ended) {
    got = 0;
    ended = false;
    DWORD read = 0;
    const DWORD asked = static_cast<DWORD>(count < kLargestCall ? count : kLargestCall);
    if (!ReadFile(HandleOf(pipe), bytes, asked, &read, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            ended = true;
            return 0;
        }
        return ErrnoOf(error);
    }
    got = read;
    ended = read == 0;
    return 0;
}

bool IsDirectoryPath(const std::string& path) {
    FileKind kind = FileKind::Other;
    return KindAtPath(path, kind) == 0 && kind == FileKind::Directory;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

FileIdentity IdentityOfHandle(SystemHandle handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(HandleOf(handle), &information)) {
        return FileIdentity{};
    }
    return FileIdentity{true, information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) |
                            information.nFileIndexLow};
}

FileIdentity IdentityAtPath(const std::string& path) {
    // The C runtime's stat gives every file the same number: the identity
    // comes from the file opened, without any access to its content.
    HANDLE opened =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return FileIdentity{};
    }
    const FileIdentity identity = IdentityOfHandle(reinterpret_cast<SystemHandle>(opened));
    CloseHandle(opened);
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Replacing a link's name replaces the link on Windows, and the programs
// make no links: the name is taken as it is.
std::string ThroughLinks(const std::string& path) {
    return path;
}

std::string PlantedLinkOnTheWay(const std::string&) {
    return {}; // no shared sticky folders here
}

ReplaceTarget TargetAtPath(const std::string& path) {
    ReplaceTarget target;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return target;
    }
    target.exists = true;
    target.kind = KindOfAttributes(attributes);
    if (target.kind == FileKind::Directory) {
        target.refusal = EISDIR;
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        target.refusal = EACCES;
    }
    return target;
}

// ReplaceFileW keeps the old file's attributes and security by itself.
void TakeAttributesOf(const std::string&, SystemHandle) {}

int ReplaceFileWith(const std::string& from, const std::string& to) {
    const std::wstring source = Wide(from);
    const std::wstring target = Wide(to);
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        return 0;
    }
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastErrno();
}

// A folder cannot be synced on Windows; MOVEFILE_WRITE_THROUGH stands for it.
int SyncFolderOf(const std::string&) {
    return 0;
}

int RemoveFile(const std::string& path) {
    return DeleteFileW(Wide(path).c_str()) ? 0 : LastErrno();
}

const char* SystemErrorText(int sysError) {
    return std::strerror(sysError);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

void WriteStandardError(std::string_view text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(error, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return; // nowhere left to report to
        }
        done += written;
    }
}

int WriteStandardOutput(std::string_view text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(output, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr)) {
            return LastErrno();
        }
        if (written == 0) {
            return ENOSPC;
        }
        done += written;
    }
    return 0;
}

int CloseStandardOutput() {
    return 0; // a console or file handle reports its failures at the write
}

// The arguments from the command line's UTF-16, so that a picture named in
// any script opens: main's argv holds them in the ANSI code page.
void TakeProgramArguments(int argc, char** argv, ProgramArguments& arguments) {
    arguments.texts.clear();
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        arguments.texts.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) {
            const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr,
                                                   nullptr);
            std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
            arguments.texts.push_back(text);
        }
        LocalFree(wide);
    }
    arguments.argv.clear();
    for (std::string& text : arguments.texts) {
        arguments.argv.push_back(text.data());
    }
    arguments.argv.push_back(nullptr);
    arguments.argc = static_cast<int>(arguments.texts.size());
}

TextEncoding CommandLineEncoding() {
    return TextEncoding::Utf8;
}
