#include "board/port/low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

bool RequestLowLatency(int fd) {
    // The open's result stays what the line settings made it: nothing here
    // may leave a different errno behind.
    const int error = errno;
    serial_struct serial{};
    bool set = false;
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        set = ioctl(fd, TIOCSSERIAL, &serial) == 0;
    }
    errno = error;
    return set;
}

void DropLowLatency(int fd) {
    const int error = errno;
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags &= ~ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &serial);
    }
    errno = error;
}
