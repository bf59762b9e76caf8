/*
 * Checks the conversion of ADC samples to degrees and its one-decimal text, against known pairs,
 * at the two lowest samples and over the whole 16-bit range.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "board/board_link.h"

namespace {

struct Example {
    std::uint32_t sample;
    const char* shown;
};

TEST(TemperatureTest, KnownSamplesShowAsExpected) {
    const Example examples[] = {
        {32768, "25.0"}, {16384, "56.4"},  {40960, "12.4"},   {30000, "29.4"},
        {49152, "-0.9"}, {57344, "-18.0"}, {65535, "-121.1"}, {0, "-273.0"},
    };
    for (const auto& e : examples) {
        EXPECT_EQ(FormatTemperature(TemperatureFromAdc(e.sample)), e.shown) << "sample " << e.sample;
    }
}

TEST(TemperatureTest, SampleZeroIsAbsoluteZeroWithoutTrapping) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const double t = TemperatureFromAdc(0);
    EXPECT_EQ(t, -273.0);
    EXPECT_FALSE(std::isnan(t));
}

TEST(TemperatureTest, SampleOneIsUnclampedAndFinite) {
    const double t = TemperatureFromAdc(1);
    EXPECT_GT(t, 7000.0);
    EXPECT_TRUE(std::isfinite(t));
}

TEST(TemperatureTest, EverySampleGivesAFiniteValueFallingWithTheSample) {
    double previous = INFINITY;
    // Sample 0 is left out because it breaks the falling order: it gives -273, while sample 1
    // gives more than 7000.
    for (std::uint32_t s = 1; s <= 65535; ++s) {
        const double t = TemperatureFromAdc(s);
        ASSERT_TRUE(std::isfinite(t)) << s;
        ASSERT_LT(t, previous) << s;
        previous = t;
    }
}

TEST(TemperatureTest, FormatPadsToFourCharacters) {
    // Rounding to one decimal comes before padding to four characters: 9.94 becomes 9.9 and gains
    // a leading blank, while 9.96 becomes 10.0 and already fills the width.
    const std::pair<double, const char*> cases[] = {
        {5.3, " 5.3"}, {0.0, " 0.0"}, {9.94, " 9.9"}, {9.96, "10.0"}, {-0.04, "-0.0"}, {123.45, "123.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatTemperature(value), text) << value;
}

}  // namespace
