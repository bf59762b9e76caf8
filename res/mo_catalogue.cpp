/*
 * Finds translations in the bytes of a .mo file without unpacking it. The constructor checks the
 * header and notes where the two string tables lie; Find searches the sorted originals and takes
 * the translation at the same index. Files of either byte order work, since Word swaps when the
 * magic number reads reversed.
 */
#include "res/mo_catalogue.h"

#include <cstring>

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

std::uint32_t Swap(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
}

}  // namespace

std::uint32_t MoCatalogue::Word(std::size_t offset) const {
    std::uint32_t w = 0;
    // Copied because the offset may be unaligned. Bounds are not checked here; callers must have
    // done so.
    std::memcpy(&w, bytes_.data() + offset, sizeof w);
    return swapped_ ? Swap(w) : w;
}

std::string_view MoCatalogue::StringAt(std::size_t table, std::uint32_t index) const {
    const std::size_t entry = table + 8 * static_cast<std::size_t>(index);
    // An entry is the length, then the offset. The offset is tested first so that the subtraction
    // cannot wrap, and a bad entry gives a view with null data.
    const std::size_t length = Word(entry), offset = Word(entry + 4);
    // Each string is followed by its NUL, which Find hands out with it.
    if (offset > bytes_.size() || length >= bytes_.size() - offset || bytes_[offset + length] != '\0') return {};
    return bytes_.substr(offset, length);
}

MoCatalogue::MoCatalogue(std::string_view bytes) : bytes_(bytes) {
    if (bytes_.size() < 20) return;
    const std::uint32_t magic = Word(0);
    if (magic != kMagic) {
        swapped_ = true;
        if (Word(0) != kMagic) return;
    }
    if ((Word(4) >> 16) != 0) return;  // a major revision this reader does not know
    const std::uint32_t count = Word(8), originals = Word(12), translations = Word(16);
    const std::size_t size = bytes_.size();
    // Bounding count first keeps the subtractions from wrapping. In a file of 100 bytes, 10
    // strings need tables starting at 20 or earlier.
    if (count > size / 8 || originals > size - 8 * std::size_t{count} ||
        translations > size - 8 * std::size_t{count})
        return;
    count_ = count;
    originals_ = originals;
    translations_ = translations;
}

const char* MoCatalogue::Find(std::string_view msgid) const {
    // msgfmt sorts the originals bytewise, as std::string_view compares.
    std::uint32_t low = 0, high = count_;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::string_view original = StringAt(originals_, middle);
        // Null data means a damaged entry, unlike an empty original, which is valid; the search
        // gives up.
        if (original.data() == nullptr) return nullptr;
        const int order = original.compare(msgid);
        if (order == 0) {
            const std::string_view translation = StringAt(translations_, middle);
            // An empty translation counts as none. Otherwise the pointer leads into the
            // catalogue's bytes, ending at the NUL that StringAt checked.
            return translation.empty() ? nullptr : translation.data();
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}
