#pragma once
// A compiled gettext catalogue (.mo) read in place: the bytes stay where they
// are and the translations handed out point into them.
#include <cstdint>
#include <string_view>

class MoCatalogue {
public:
    MoCatalogue() = default;
    // bytes must outlive the catalogue. A file that is no catalogue, or
    // whose tables reach past its end, gives an empty one.
    explicit MoCatalogue(std::string_view bytes);

    // msgid's translation, or nullptr when the catalogue has none (or an
    // empty one, as gettext treats an untranslated entry).
    const char* Find(std::string_view msgid) const;

    bool Empty() const { return count_ == 0; }

private:
    std::uint32_t Word(std::size_t offset) const;
    // The string whose length and offset stand at table + 8 * index.
    std::string_view StringAt(std::size_t table, std::uint32_t index) const;

    std::string_view bytes_;
    bool swapped_ = false;
    std::uint32_t count_ = 0, originals_ = 0, translations_ = 0;
};
