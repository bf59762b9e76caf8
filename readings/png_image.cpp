/*
 * Builds a PNG in memory from the inside out: the pixel rows are wrapped in a zlib stream, and
 * that stream in a chunk between the header and end chunks. Two checksums are involved: Adler-32
 * over the unwrapped rows, CRC-32 over each chunk.
 */
#include "readings/png_image.h"

#include <algorithm>
#include <array>

namespace {

// Covers the bytes from `from` to the end. The table, built on the first call, holds the effect of
// eight bit steps, so the loop advances a byte at a time.
std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc = table[(crc ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::string& bytes) {
    std::uint32_t a = 1, b = 0;
    for (const char c : bytes) {
        // Reducing after each addition keeps both sums below 65521, so they cannot overflow and
        // each fits its 16-bit half of the result.
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so it starts here.
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    PutBigEndian(out, Crc32(out, typeAt));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string Stored(const std::string& raw) {
    std::string out{'\x78', '\x01'};
    std::size_t at = 0;
    // Runs at least once, so that empty input still yields a final block.
    do {
        // A block's length field has 16 bits: 70000 bytes become blocks of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out.push_back(last ? '\x01' : '\x00');
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        // The length's complement follows it, low byte first as well; the checksum at the stream's
        // end is big-endian.
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>(~n >> 8 & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    PutBigEndian(out, Adler32(raw));
    return out;
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Negative sizes count as zero; pixel bytes beyond the needed ones are ignored.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    if (rgb.size() < 3 * w * h) return {};
    std::string raw;
    raw.reserve(h * (1 + 3 * w));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(reinterpret_cast<const char*>(rgb.data()) + y * 3 * w, 3 * w);
    }
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(w));
    PutBigEndian(header, static_cast<std::uint32_t>(h));
    header += std::string{'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8-bit RGB, deflate, no filter, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", Stored(raw));
    PutChunk(png, "IEND", {});
    return png;
}
