// SPDX-License-Identifier: GPL-2.0-or-later
// vt_floor: the least any program that converts a picture must do: start,
// read the whole picture file and write one byte. Linked statically, so that
// its time is the process and the reading alone; bench/compare prints it
// beside each ratio as the limit no converter goes below.
//
//   vt_floor PICTURE > OUT

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    // The buffer the conversion's byte files use.
    static char buffer[64 * 1024];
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
    return write(STDOUT_FILENO, &sum, 1) == 1 ? 0 : 1;
}
