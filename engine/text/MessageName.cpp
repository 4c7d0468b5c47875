#include "vellomar/MessageName.h"

#include <algorithm>
#include <cstdint>

namespace vellomar {

namespace {

// The bytes of the UTF-8 character at `at`, or 0 when none starts there
// (a stray or cut-short sequence, an overlong form, a surrogate, a code
// point above 10FFFF); sets `code` to the code point.
std::size_t Utf8Character(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The lead byte gives the length, and the least code point that length
    // may hold (anything less is an overlong form).
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000;
    if (length == 0) return 0;
    code = lead & (0x7Fu >> length);
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

} // namespace

bool HoldsControlCharacter(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        char32_t code;
        const std::size_t length = Utf8Character(name, at, code);
        if (length == 0) {
            // A byte that is no UTF-8: a C1 control where the terminal reads
            // bytes as Latin-1.
            if (static_cast<unsigned char>(name[at]) <= 0x9F) return true;
            ++at;
            continue;
        }
        if (IsControl(code)) return true;
        at += length;
    }
    return false;
}

std::string ShellQuoted(std::string_view name) {
    std::string text = "'";
    bool escaping = false; // inside $'...'
    const auto escape = [&](unsigned char byte) {
        if (!escaping) text += "'$'";
        escaping = true;
        static constexpr char kLetters[] = "abtnvfr"; // \a (07) to \r (0D)
        if (byte >= 0x07 && byte <= 0x0D) {
            text += '\\';
            text += kLetters[byte - 0x07];
            return;
        }
        text += '\\';
        text += static_cast<char>('0' + (byte >> 6));
        text += static_cast<char>('0' + ((byte >> 3) & 7));
        text += static_cast<char>('0' + (byte & 7));
    };
    for (std::size_t at = 0; at < name.size();) {
        char32_t code;
        const std::size_t length = Utf8Character(name, at, code);
        if (length == 0 || IsControl(code)) {
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                escape(static_cast<unsigned char>(name[at + i]));
            at += std::max<std::size_t>(length, 1);
            continue;
        }
        // Leaving $'...' or not, a quote closes the quoting, stands escaped,
        // and opens it again; any other character needs plain quotes.
        if (code == '\'')
            text += "'\\''";
        else {
            if (escaping) text += "''";
            text.append(name.substr(at, length));
        }
        escaping = false;
        at += length;
    }
    return text + "'";
}

std::string MessageName(std::string_view name) {
    return HoldsControlCharacter(name) ? ShellQuoted(name) : std::string(name);
}

std::string QuotedMessageName(std::string_view name) {
    return HoldsControlCharacter(name) ? ShellQuoted(name) : "\"" + std::string(name) + "\"";
}

} // namespace vellomar
