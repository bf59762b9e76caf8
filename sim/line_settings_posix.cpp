/*
 * Takes one snapshot of a terminal's termios flags and translates it into LineSettings, with the
 * speed fetched separately through GetLineSpeed.
 */
#include "sim/line_settings_posix.h"

#include <termios.h>

#include "board/wire/line_speed.h"

namespace sim {

LineSettings ReadLineSettings(int fd) {
    LineSettings s;
    termios t{};
    // A failed read returns the defaults, recognisable by 0 data bits, which a successful read
    // never gives.
    if (fd < 0 || tcgetattr(fd, &t) != 0) return s;
    s.baud = GetLineSpeed(fd);
    switch (t.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    s.parityEnabled = (t.c_cflag & PARENB) != 0;
    s.parityOdd = (t.c_cflag & PARODD) != 0;
    s.parityCheck = (t.c_iflag & INPCK) != 0;
    s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    s.xonXoffOut = (t.c_iflag & IXON) != 0;
    s.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    // One flag left on, such as ECHO, is enough to make this false.
    s.raw = (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_oflag & OPOST) == 0 &&
            (t.c_iflag & (ICRNL | INLCR | IGNCR)) == 0;
    s.clocal = (t.c_cflag & CLOCAL) != 0;
    s.cread = (t.c_cflag & CREAD) != 0;
    return s;
}

}  // namespace sim
