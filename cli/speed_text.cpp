/*
 * Joins the speed table into one phrase, with commas between entries and a joining word before the
 * last; the two public functions differ in that word and in marking the default.
 */
#include "cli/speed_text.h"

#include "res/line_speeds.h"
#include "res/translation.h"

namespace {

std::string Join(const char* last, bool markDefault) {
    std::string list;
    for (std::size_t i = 0; i < res::kLineSpeeds.size(); ++i) {
        if (i > 0) list += i + 1 == res::kLineSpeeds.size() ? Tr(last) : Tr(", ");
        list += res::kLineSpeeds[i].text;
        if (markDefault && i == res::kDefaultSpeedIndex) list += Tr(" (default)");
    }
    return list;
}

}  // namespace

std::string SpeedList() { return Join(TrMark(" and "), false); }

std::string SpeedChoices() { return Join(TrMark(" or "), true); }
