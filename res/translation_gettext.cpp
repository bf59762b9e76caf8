// gettext's catalogues, domain "pelidrome", always handed out in UTF-8.
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>

#include "res/translation.h"

namespace {

constexpr const char* kDomain = "pelidrome";

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// <prefix>/bin/program -> <prefix>/share/locale: the installed tree, an
// unpacked package and the build tree alike.
std::string BesideProgram() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || n == sizeof buf) return {};
    std::string dir(buf, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    const std::size_t parent = dir.rfind('/');
    if (parent == std::string::npos) return {};
    return dir.substr(0, parent) + "/share/locale";
}

}  // namespace

void InitTranslations(const std::string& directory) {
    // Messages and their characters only: numbers keep the C format.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    std::string dir = directory;
    if (dir.empty()) dir = BesideProgram();
    if (dir.empty() || !IsDirectory(dir)) dir = PELIDROME_LOCALEDIR;
    bindtextdomain(kDomain, dir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* msgid) { return dgettext(kDomain, msgid); }
