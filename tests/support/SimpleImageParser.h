/*
 * Cuts the text into lines, then takes them once in order: trims each, decodes its digits to
 * bytes, checks count and checksum, and places any data bytes in a map by address. The base
 * address, the segment flag, the count of data records and the end flag carry over from line to
 * line, so a record's meaning depends on those before it. The first failed check refuses the whole
 * text, and the map filled so far is dropped.
 */
#pragma once

// A second reading of Intel HEX and S-record texts, written the plain way
// (whole lines as strings, a map of bytes) and sharing nothing with the
// engine's reader, for fuzzers to hold it against. It only says whether a
// text is accepted and what memory it gives, never why it is refused.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellomar::testing {

namespace simple_image {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of an even number of hex digits, or nothing.
inline std::optional<std::vector<unsigned>> Decode(const std::string& digits) {
    // An even size keeps digits[i + 1] inside the string. Empty text decodes to an empty vector,
    // not to a refusal, so a caller must check before reading the first byte.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = Nibble(digits[i]);
        const int low = Nibble(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned>(high * 16 + low));
    }
    return bytes;
}

inline unsigned Sum(const std::vector<unsigned>& bytes) {
    unsigned sum = 0;
    for (unsigned b : bytes) sum += b;
    // Callers sum the checksum byte too: Intel HEX must then give 0 (00 00 00 01 FF adds up to
    // 256), an S-record 0xFF (03 00 00 FC adds up to 255).
    return sum % 256;
}

} // namespace simple_image

// Address to byte, for an accepted text; nothing for a refused one.
inline std::optional<std::map<std::uint64_t, std::uint8_t>> SimpleParseImage(const std::string& text, bool intelHex) {
    using namespace simple_image;
    // Each line without its line end: an LF, and a CR just before it.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A last line with no LF keeps its CR, which counts towards the length limit below and is
        // then trimmed as a blank.
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end == std::string::npos ? text.size() : end + 1;
    }

    std::map<std::uint64_t, std::uint8_t> image;
    bool anyRecord = false;
    bool ended = false;
    std::uint64_t base = 0;
    bool segmented = false;
    std::uint64_t dataRecords = 0;
    const auto place = [&](std::uint64_t offset, const std::vector<unsigned>& data) {
        // After a type 02 record, data may fill the segment but not run past it: at offset 0xFFFF
        // one byte fits, two are refused. After a type 04 record it may run on into the next 64
        // KiB.
        if (segmented && offset + data.size() > 0x10000) return false;
        const std::uint64_t start = base + offset;
        if (start + data.size() > 0x100000000ull) return false;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (image.count(start + i)) return false; // two records give this address
            image[start + i] = static_cast<std::uint8_t>(data[i]);
        }
        return true;
    };

    for (const std::string& line : lines) {
        // Measured before trimming, so blanks count, even on a line of nothing else.
        if (line.size() > 1024) return std::nullopt;
        std::size_t first = 0;
        std::size_t last = line.size();
        while (first < last && IsBlank(line[first])) ++first;
        while (last > first && IsBlank(line[last - 1])) --last;
        // Skipped ahead of the end check, so blank lines may follow the end record while any other
        // text there is refused.
        if (first == last) continue;
        if (ended) return std::nullopt;
        anyRecord = true;
        const std::string record = line.substr(first, last - first);

        if (intelHex) {
            // Eleven characters are the colon and five bytes (count, two of offset, type,
            // checksum), so the fixed indexes below exist.
            if (record[0] != ':' || record.size() < 11) return std::nullopt;
            const auto bytes = Decode(record.substr(1));
            if (!bytes || bytes->size() != (*bytes)[0] + 5u || Sum(*bytes) != 0) return std::nullopt;
            const unsigned count = (*bytes)[0];
            const unsigned offset = (*bytes)[1] * 256 + (*bytes)[2];
            const unsigned type = (*bytes)[3];
            const std::vector<unsigned> data(bytes->begin() + 4, bytes->end() - 1);
            switch (type) {
            case 0:
                if (!place(offset, data)) return std::nullopt;
                break;
            case 1:
                if (count != 0) return std::nullopt;
                ended = true;
                break;
            case 2:
            case 4:
                if (count != 2) return std::nullopt;
                // 0x1000 gives base 0x10000 by type 02 and 0x10000000 by type 04; it holds until
                // the next such record.
                base = std::uint64_t(data[0] * 256 + data[1]) << (type == 2 ? 4 : 16);
                segmented = type == 2;
                break;
            case 3:
            case 5:
                if (count != 4) return std::nullopt;
                break;
            default: return std::nullopt;
            }
        } else {
            if (record[0] != 'S' || record.size() < 2 || record[1] < '0' || record[1] > '9' || record[1] == '4')
                return std::nullopt;
            const int type = record[1] - '0';
            const auto bytes = Decode(record.substr(2));
            if (!bytes || bytes->empty() || bytes->size() != (*bytes)[0] + 1u || Sum(*bytes) != 0xFF)
                return std::nullopt;
            const unsigned count = (*bytes)[0];
            static const unsigned kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
            const unsigned addressBytes = kAddressBytes[type];
            const bool mayHoldData = type <= 3;
            // The count covers address, data and checksum, so an S1 record needs at least 3, and
            // exactly 3 means no data.
            if (count < addressBytes + 1 || (!mayHoldData && count != addressBytes + 1)) return std::nullopt;
            std::uint64_t address = 0;
            for (unsigned i = 1; i <= addressBytes; ++i) address = address * 256 + (*bytes)[i];
            const std::vector<unsigned> data(bytes->begin() + 1 + addressBytes, bytes->end() - 1);
            if (type >= 1 && type <= 3) {
                ++dataRecords;
                if (!place(address, data)) return std::nullopt;
            }
            // Compared with the S1 to S3 records so far, empty ones included.
            if ((type == 5 || type == 6) && address != dataRecords) return std::nullopt;
            if (type >= 7) ended = true;
        }
    }
    // S-records may stop without an end record; Intel HEX may not.
    if (!anyRecord || (intelHex && !ended) || image.empty()) return std::nullopt;
    return image;
}

} // namespace vellomar::testing
