#include "board/code_page_932.h"

#include <iconv.h>

#include <array>

namespace {

// glibc's SHIFT_JIS lacks characters that code page 932 has.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; the output, or nothing if any of it fails.
    std::optional<std::string> Convert(std::string_view in) const {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 16> out{};
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
        return std::string(out.data(), outPtr);
    }

private:
    iconv_t cd_;
};

std::string Utf32Le(char32_t ch) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((ch >> (8 * i)) & 0xFF);
    return bytes;
}

}  // namespace

std::optional<std::string> CodePage932Code(char32_t ch) {
    // A descriptor holds shift state: one pair per thread.
    thread_local const Converter to("CP932", "UTF-32LE");
    thread_local const Converter back("UTF-32LE", "CP932");
    if (!to.Ok() || !back.Ok()) {
        if (ch < 0x80) return std::string(1, static_cast<char>(ch));
        return std::nullopt;
    }
    const std::string utf32 = Utf32Le(ch);
    std::optional<std::string> code = to.Convert(utf32);
    // glibc also takes some look-alikes one way (〜 as ～, ¥ as \); Windows
    // does not, and its best fit decides those.
    if (!code || code->empty() || back.Convert(*code) != utf32) return std::nullopt;
    return code;
}
