// The catalogue reader the Windows programs use, against gettext's own
// lookup of the same compiled catalogue.
#include <libintl.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res/mo_catalogue.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so callers check what they got
// before relying on it.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every original string of a little-endian .mo, in its order.
std::vector<std::string> Originals(const std::string& mo) {
    // Reads in the host's byte order, so the words are right on a little-endian host. Nothing is
    // checked against the end: `mo` must be a whole catalogue.
    auto word = [&](std::size_t at) {
        std::uint32_t w;
        std::memcpy(&w, mo.data() + at, 4);
        return w;
    };
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < word(8); ++i) {
        // An entry is a length, then an offset. With the table at 28, entry 2 has its length at 44
        // and its text's offset at 48.
        const std::size_t entry = word(12) + 8 * i;
        out.emplace_back(mo.data() + word(entry + 4), word(entry));
    }
    return out;
}

std::string Found(const MoCatalogue& c, std::string_view id) {
    const char* t = c.Find(id);
    return t != nullptr ? t : "(none)";
}

TEST(MoCatalogue, EveryEntryOfTheJapaneseCatalogueAsGettextFindsIt) {
    const std::string mo = Slurp(PELIDROME_LOCALE_BUILD_DIR "/ja/LC_MESSAGES/pelidrome.mo");
    ASSERT_GT(mo.size(), 1000u);
    // gettext translates nothing in the C locale: without this, dgettext would give each id back.
    ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr) << "ja_JP.UTF-8 is not generated (tools/locales.txt)";
    bindtextdomain("pelidrome", PELIDROME_LOCALE_BUILD_DIR);
    bind_textdomain_codeset("pelidrome", "UTF-8");
    const MoCatalogue catalogue(mo);
    const std::vector<std::string> ids = Originals(mo);
    ASSERT_GT(ids.size(), 100u);
    for (const std::string& id : ids) {
        if (id.empty()) continue;  // the header
        // A plural's key has a NUL between its forms. Find gets the whole key, while c_str() makes
        // dgettext see only the first form.
        EXPECT_EQ(Found(catalogue, id), dgettext("pelidrome", id.c_str())) << id;
    }
    std::setlocale(LC_ALL, "C");
}

struct FixtureCase {
    const char* id;
    const char* expected;  // nullptr: not found
};

class MoFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MoFixture, FindsWhatItHoldsInEitherByteOrder) {
    const std::string mo = Slurp(std::string(FIXTURE_DIR) + "/" + GetParam());
    const MoCatalogue c(mo);
    ASSERT_FALSE(c.Empty());
    // "0" sorts before "A", and "\xff" after "zzz" when bytes compare as unsigned, so both ends of
    // the order are tried. "ABC" must not match its prefix "AB".
    const FixtureCase cases[] = {
        {"A", "エー"},
        {"AB", "エービー"},
        {"B\n{0}", "ビー\n{0}"},
        {"zzz", "最後"},
        {"menu\x04Open", "開く（メニュー）"},
        {"untranslated", nullptr},  // gettext gives the English back
        {"Open", nullptr},          // only with its context
        {"one file", nullptr},      // the key of a plural holds both forms
        {"ABC", nullptr},
        {"0", nullptr},
        {"\xff", nullptr},
    };
    for (const FixtureCase& k : cases) {
        const char* got = c.Find(k.id);
        if (k.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << k.id;
        } else {
            ASSERT_NE(got, nullptr) << k.id;
            EXPECT_STREQ(got, k.expected) << k.id;
        }
    }
}

// Test names cannot hold a dot, so the names are cut to "lit" and "big".
INSTANTIATE_TEST_SUITE_P(ByteOrder, MoFixture, ::testing::Values("little.mo", "big.mo"),
                         [](const auto& p) { return std::string(p.param).substr(0, 3); });

TEST(MoCatalogue, DamagedFilesGiveNothingAndReadNothingOutside) {
    const std::string mo = Slurp(std::string(FIXTURE_DIR) + "/little.mo");
    ASSERT_NE(MoCatalogue(mo).Find("zzz"), nullptr);
    // Every cut of the file, and the tables pointed past its end.
    for (std::size_t size = 0; size < mo.size(); ++size) {
        const std::string cut = mo.substr(0, size);
        const MoCatalogue c(cut);
        for (const char* id : {"A", "AB", "zzz", "menu\x04Open"}) {
            const char* got = c.Find(id);
            if (got != nullptr) {
                // Strictly less: the string's own NUL sits at data() + size(), and would make a
                // translation that lost its terminator look complete.
                EXPECT_LT(got + std::strlen(got), cut.data() + cut.size()) << size;
            }
        }
    }
    for (std::size_t at : {8u, 12u, 16u}) {
        std::string bad = mo;
        // The high byte of the count or of a table's offset: the value becomes at least
        // 0x7f000000, and such a count times 8 no longer fits 32 bits.
        bad[at + 3] = '\x7f';
        EXPECT_EQ(MoCatalogue(bad).Find("A"), nullptr) << at;
    }
    // At 33 bytes this is longer than the 28-byte header, so its length alone does not rule it
    // out.
    EXPECT_TRUE(MoCatalogue("not a catalogue at all, just text").Empty());
}

}  // namespace
