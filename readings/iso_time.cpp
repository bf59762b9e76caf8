#include "readings/iso_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

LocalTime LocalTimeOf(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const long long seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    // One thread: the shared buffer of localtime is safe here, and it is the
    // one call both C libraries have.
    const std::tm local = *std::localtime(&t);
    // The offset is what the local fields say minus the UTC instant; tm_gmtoff
    // and %z are not portable.
    const long long asUtc = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                          static_cast<unsigned>(local.tm_mday)) *
                                86400 +
                            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ms - seconds * 1000),
            static_cast<int>((asUtc - seconds) / 60)};
}

std::string LocalTimestamp(std::chrono::system_clock::time_point when) {
    const LocalTime local = LocalTimeOf(when);
    const int absOffset = std::abs(local.offsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second, local.millisecond,
                  local.offsetMinutes < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return text;
}
