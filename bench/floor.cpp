// SPDX-License-Identifier: GPL-2.0-or-later
// vt_floor: the least any program that converts a picture must do: start,
// read the whole picture file and write one byte. Linked statically, so that
// its time is the process and the reading alone; bench/compare prints it
// beside each ratio as the limit no converter goes below.
//
// With --durable, it then writes BYTES bytes as a track is kept safe: into a
// new file beside TRACK, synced, renamed over TRACK, the folder synced. That
// is the limit for a converter that keeps a finished track safe.
//
//   vt_floor PICTURE > OUT
//   vt_floor PICTURE --durable TRACK BYTES > OUT

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The buffer the conversion's byte files use.
char buffer[64 * 1024];

bool WriteDurably(const std::string& track, std::size_t bytes) {
    const std::size_t slash = track.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : track.substr(0, slash + 1);
    const std::string temporary = track + ".floor";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes;) {
        const std::size_t part = std::min(bytes - done, sizeof buffer);
        const ssize_t n = write(fd, buffer, part);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), track.c_str()) == 0;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) {
        close(dir);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool durable = argc == 5 && std::strcmp(argv[2], "--durable") == 0;
    if (argc != 2 && !durable) {
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    unsigned char sum = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            return 1;
        }
        // Every byte is looked at once, as any reader of the picture must.
        for (ssize_t i = 0; i < n; ++i) {
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(buffer[i]));
        }
    }
    close(fd);
    if (durable && !WriteDurably(argv[3], std::strtoul(argv[4], nullptr, 10))) {
        return 1;
    }
    return write(STDOUT_FILENO, &sum, 1) == 1 ? 0 : 1;
}
