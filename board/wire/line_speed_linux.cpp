// Linux termios2: any speed by number (BOTHER). Kept apart because the
// kernel's termbits header cannot be mixed with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "board/wire/line_speed.h"

bool SetLineSpeed(int fd, std::uint32_t baud) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

std::uint32_t GetLineSpeed(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}
