// Preloaded into Wine by tools/test-wine.sh: records the settings Wine hands
// to tcsetattr for a pty, since the pty drops PARENB and so no read-back can
// show the parity asked for. Wine sets the line in steps, each one reading
// the line back first, so only the line-control step carries PARENB: every
// call's frame bits are appended, one line each, to the file named by
// PELIDROME_HANDED_SETTINGS, which wine_board_peer passes on.
#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Record(int fd, const termios* tio) {
    const char* path = std::getenv("PELIDROME_HANDED_SETTINGS");
    const char* tty = ttyname(fd);
    if (path == nullptr || tty == nullptr || std::strncmp(tty, "/dev/pts/", 9) != 0) return;
    char text[160];
    const int n = std::snprintf(text, sizeof text, "bits=%d parenb=%d parodd=%d cmspar=%d cstopb=%d inpck=%d\n",
                                (tio->c_cflag & CSIZE) == CS8   ? 8
                                : (tio->c_cflag & CSIZE) == CS7 ? 7
                                                                : 0,
                                !!(tio->c_cflag & PARENB), !!(tio->c_cflag & PARODD), !!(tio->c_cflag & CMSPAR),
                                !!(tio->c_cflag & CSTOPB), !!(tio->c_iflag & INPCK));
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) return;
    [[maybe_unused]] const ssize_t written = write(out, text, static_cast<std::size_t>(n));
    close(out);
}

}  // namespace

extern "C" int tcsetattr(int fd, int actions, const termios* tio) {
    static const auto real = reinterpret_cast<int (*)(int, int, const termios*)>(dlsym(RTLD_NEXT, "tcsetattr"));
    const int saved = errno;
    Record(fd, tio);
    errno = saved;
    return real(fd, actions, tio);
}
