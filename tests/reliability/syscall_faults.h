#pragma once
// Failures and quirks of single terminal calls, injected for what a
// pseudo-terminal cannot be made to do. The pty stays real; only the one call
// is answered differently. Linux only.
#include <cstdint>

enum class SyscallFault {
    None,
    ExclusiveRefused,  // ioctl(TIOCEXCL) fails with EPERM
    SettingsIgnored,   // tcsetattr reports success and changes nothing
    SettingsFail,      // tcsetattr fails with EIO
    SpeedRefused,      // ioctl(TCSETS2) fails with EINVAL, as for a speed the UART cannot do
    StickParityKept,   // tcsetattr succeeds but CMSPAR stays set, as on a driver that ignores it
    SerialSetRefused,  // ioctl(TIOCSSERIAL) fails with EPERM, as without the right to change it
};

void InjectSyscallFault(SyscallFault fault);

// The driver runs any speed set through TCSETS2 at actual bit/s instead, as a
// UART whose clock divides down to a near rate does (0: as asked).
void InjectDriverSpeed(std::uint32_t actual);

// The flags of the settings last handed to tcsetattr, before the driver saw
// them: the pty drops PARENB, so what the code asked for is checked here.
struct HandedSettings {
    unsigned iflag = 0, oflag = 0, cflag = 0, lflag = 0;
};
HandedSettings LastHandedSettings();

// Answers TIOCGSERIAL and TIOCSSERIAL as a USB-serial driver does, starting
// from these flags (a pty refuses both with ENOTTY); -1 passes them on again.
void EmulateSerialDriver(int flags);
int EmulatedSerialFlags();
int SerialSetCalls();  // TIOCSSERIAL requests that reached the driver
