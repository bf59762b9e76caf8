// Line settings on Linux: a raw 8E1 terminal, checked against what the
// driver holds afterwards, at any speed by number.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/port/line_settings.h"
#include "board/wire/line_speed.h"

namespace {

void MakeRaw8E1(termios& tio) {
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IGNPAR);
    tio.c_iflag |= INPCK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A UART keeps whatever frame the last program set: PARENB|CMSPAR is
    // space parity, PARENB|CMSPAR|PARODD mark parity.
    tio.c_cflag &= ~(CSIZE | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;  // CRTSCTS stays as the driver has it
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

bool IsPseudoTerminal(int fd) {
    const char* name = ttyname(fd);
    return name != nullptr && std::strncmp(name, "/dev/pts/", 9) == 0;
}

// tcsetattr can report success for a partial change and, on a pty, a false
// EINVAL; what counts is what the driver now holds.
bool SettingsTook(int fd, const termios& wanted) {
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    tcflag_t cflagMask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CLOCAL | CREAD;
    if (IsPseudoTerminal(fd)) cflagMask &= ~PARENB;  // the pty driver drops it
    return (now.c_cflag & cflagMask) == (wanted.c_cflag & cflagMask) && now.c_iflag == wanted.c_iflag &&
           now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag;
}

}  // namespace

bool ConfigureLine(HANDLE port, std::uint32_t baud) {
    const int fd = port.fd;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    MakeRaw8E1(tio);
    const int setResult = tcsetattr(fd, TCSANOW, &tio);
    const int setError = errno;
    if (!SettingsTook(fd, tio)) {
        errno = setResult != 0 ? setError : EINVAL;
        return false;
    }
    if (!SetLineSpeed(fd, baud)) return false;
    if (!SpeedWithinTolerance(GetLineSpeed(fd), baud)) {
        errno = EINVAL;
        return false;
    }
    return true;
}
