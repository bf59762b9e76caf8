#pragma once
// Failures of single terminal calls, injected for the steps of opening a
// port that a pseudo-terminal cannot be made to refuse. The pty stays real;
// only the one call is answered differently. Linux only.

enum class SyscallFault {
    None,
    ExclusiveRefused,  // ioctl(TIOCEXCL) fails with EPERM
    SettingsIgnored,   // tcsetattr reports success and changes nothing
    SettingsFail,      // tcsetattr fails with EIO
    SpeedRefused,      // ioctl(TCSETS2) fails with EINVAL, as for a speed the UART cannot do
};

void InjectSyscallFault(SyscallFault fault);
