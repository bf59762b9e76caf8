/*
 * Turns command-line words into Fault and Mode values. ParseFault splits its text into kind, byte
 * index, separator and argument, then lets each kind check which separator and argument it
 * accepts. Number and HexByte do the strict conversions underneath, so stray characters make the
 * whole word fail instead of being skipped. The first problem found ends the parse with nullopt
 * and a message that quotes the input.
 */
#include "sim/fault_spec.h"
#include "res/translation.h"

#include <charconv>

namespace sim {
namespace {

// Long past any time-out; far below where a clock's time point overflows.
constexpr long long kLongestDelayMs = 3'600'000;

// Succeeds only if the digits use up the whole text: "12" passes, while "12a", " 12", an empty
// text and a number too large for T all fail. The target may already be written when trailing
// characters cause the failure, so callers must go by the result.
template <typename T>
bool Number(std::string_view text, T* value, int base = 10) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool HexByte(std::string_view text, std::uint8_t* value) {
    // The prefix goes only if something follows it. A bare "0x" stays as it is and fails below,
    // because the number ends at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    unsigned v = 0;
    // At most two digits are let through, so the value is at most 0xFF and the cast loses nothing.
    if (text.size() > 2 || !Number(text, &v, 16)) return false;
    *value = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

std::optional<Fault> ParseFault(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Fault> {
        if (error) *error = TrFormat("fault \"{0}\": {1}", {text, why});
        return std::nullopt;
    };
    const auto at = text.find('@');
    if (at == std::string_view::npos) return fail(Tr("expected KIND@BYTE"));
    const std::string_view kind = text.substr(0, at);
    std::string_view rest = text.substr(at + 1);
    // Only the first separator counts. "repeat@4x3" gives index 4, separator x and argument 3; in
    // "garbage@3=0xFA" the = comes first, so the x stays inside the argument.
    const auto cut = rest.find_first_of("x:=");
    const std::string_view index = rest.substr(0, cut);
    const char sep = cut == std::string_view::npos ? '\0' : rest[cut];
    const std::string_view arg = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    Fault f{};
    if (!Number(index, &f.atByte)) return fail(Tr("byte index must be a number"));
    auto noArgument = [&] { return sep == '\0'; };

    if (kind == "silence" || kind == "reject" || kind == "shortadc" || kind == "hangup") {
        if (!noArgument()) return fail(Tr("takes no argument"));
        f.kind = kind == "silence"  ? Fault::Kind::Silence
                 : kind == "reject" ? Fault::Kind::Reject
                 : kind == "hangup" ? Fault::Kind::HangUp
                                    : Fault::Kind::ShortAdc;
    } else if (kind == "repeat") {
        f.kind = Fault::Kind::Repeat;
        if (sep == 'x') {
            if (!Number(arg, &f.count) || f.count < 1) return fail(Tr("count must be a number from 1"));
        } else if (!noArgument()) {
            return fail(Tr("expected repeat@N or repeat@NxCOUNT"));
        }
    } else if (kind == "garbage") {
        f.kind = Fault::Kind::Garbage;
        // Without a value, the reply byte stays at the 0x00 that Fault starts with.
        if (sep == '=') {
            if (!HexByte(arg, &f.value)) return fail(Tr("value must be a hex byte"));
        } else if (!noArgument()) {
            return fail(Tr("expected garbage@N=HH"));
        }
    } else if (kind == "late") {
        f.kind = Fault::Kind::LateReply;
        std::string_view ms = arg;
        // The unit is optional: "250ms" and "250" both give 250. A lone "ms" is kept and then
        // refused as a number.
        if (ms.size() > 2 && ms.substr(ms.size() - 2) == "ms") ms.remove_suffix(2);
        long long v = 0;
        if (sep != ':' || !Number(ms, &v) || v < 0) return fail(Tr("expected late@N:MILLISECONDS"));
        if (v > kLongestDelayMs)
            return fail(TrFormat("delay must be at most {0} ms (one hour)", {std::to_string(kLongestDelayMs)}));
        f.delay = std::chrono::milliseconds(v);
    } else if (kind == "unasked") {
        f.kind = Fault::Kind::Unasked;
        if (sep != '=' || arg.empty()) return fail(Tr("expected unasked@N=HH[,HH...]"));
        // Takes one byte per pass up to the next comma. A trailing or doubled comma leaves an
        // empty piece, which HexByte refuses.
        for (std::string_view list = arg;;) {
            const auto comma = list.find(',');
            std::uint8_t b = 0;
            if (!HexByte(list.substr(0, comma), &b)) return fail(Tr("bytes must be hex, separated by commas"));
            f.bytes.push_back(b);
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    } else {
        return fail(TrFormat("unknown kind \"{0}\"", {kind}));
    }
    return f;
}

std::optional<Mode> ParseMode(std::string_view word) {
    if (word == "normal") return Mode::Normal;
    if (word == "silent") return Mode::Silent;
    if (word == "reject") return Mode::RejectAll;
    if (word == "repeat") return Mode::RepeatOnce;
    return std::nullopt;
}

}  // namespace sim
