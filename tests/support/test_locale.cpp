/*
 * Puts the environment's locale into effect, checks it against the one the test case asked for,
 * and builds the same settings for child processes.
 */
#include "tests/support/test_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

std::string RequestedTestLocale() {
    const char* locale = std::getenv("PELIDROME_TEST_LOCALE");
    return locale ? locale : "";
}

std::string TestLocaleProblem() {
    const std::string requested = RequestedTestLocale();
    // Comes before the early return, so the environment's locale applies even when none was asked
    // for.
    const char* got = std::setlocale(LC_ALL, "");
    if (requested.empty()) return "";
    const std::string fix = "; ./tools/install-deps.sh generates the locales the tests use (tools/locales.txt)";
    if (!got) return "locale " + requested + " is not available on this machine (locale -a)" + fix;
    // The names must match exactly. With categories that differ, setlocale returns a composite
    // string, which is reported here too.
    if (requested != got) return "locale " + requested + " asked for, " + got + " in effect" + fix;
    const bool utf8 = requested.find("UTF-8") != std::string::npos;
    if (utf8 && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        return "locale " + requested + " has the character set " + nl_langinfo(CODESET) + fix;
    return "";
}

std::vector<std::pair<std::string, std::string>> LocaleEnvironment(const std::string& locale) {
    // LANGUAGE is emptied because gettext would prefer it to LC_ALL when choosing translations.
    return {{"LC_ALL", locale}, {"LANG", locale}, {"LANGUAGE", ""}, {"PELIDROME_TEST_LOCALE", locale}};
}
