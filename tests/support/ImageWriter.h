#pragma once

// Writes Intel HEX and S-record texts for tests, the obvious way, and makes
// random images to write: the bytes a test expects come from the image it
// generated, never from the parser under test.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vellomar::testing {

inline std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// One Intel HEX line (without its line end).
inline std::string IntelHexLine(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string line = ":";
    line += HexBytes(bytes);
    return line;
}

// One S-record line (without its line end); the address takes 2, 3 or 4
// bytes by type.
inline std::string SRecordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
    static const int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int addressBytes = kAddressBytes[type];
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    std::string line = "S";
    line += static_cast<char>('0' + type);
    line += HexBytes(bytes);
    return line;
}

// One data record of an image: its first byte's address and its bytes.
struct ImageRecordData {
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Bytes;
};

// The image as the records give it: address to byte.
inline std::map<std::uint64_t, std::uint8_t> ImageBytes(const std::vector<ImageRecordData>& records) {
    std::map<std::uint64_t, std::uint8_t> image;
    for (const auto& r : records)
        for (std::size_t i = 0; i < r.Bytes.size(); ++i) image[std::uint64_t(r.Address) + i] = r.Bytes[i];
    return image;
}

// Intel HEX of the records, in their order: a type 04 record whenever the
// upper 16 address bits change, or with `segments` a type 02 record (for
// images below 1 MiB); records must not cross a 64 KiB boundary.
inline std::string WriteIntelHex(const std::vector<ImageRecordData>& records, const std::string& lineEnd = "\n",
                                 bool segments = false) {
    std::string text;
    long upper = -1;
    for (const auto& r : records) {
        if (static_cast<long>(r.Address >> 16) != upper) {
            upper = r.Address >> 16;
            const long base = segments ? upper << 12 : upper;
            text += IntelHexLine(segments ? 2 : 4, 0,
                                 {static_cast<std::uint8_t>(base >> 8), static_cast<std::uint8_t>(base)}) +
                    lineEnd;
        }
        text += IntelHexLine(0, static_cast<std::uint16_t>(r.Address), r.Bytes) + lineEnd;
    }
    return text + IntelHexLine(1, 0, {}) + lineEnd;
}

// S-records of the records, in their order: a header, each record as S1, S2
// or S3 by the width its address needs, a count (S5 or S6), an S7.
inline std::string WriteSRecords(const std::vector<ImageRecordData>& records, const std::string& lineEnd = "\n") {
    std::string text = SRecordLine(0, 0, {'t', 'e', 's', 't'}) + lineEnd;
    for (const auto& r : records) {
        const int type = r.Address + r.Bytes.size() <= 0x10000 ? 1 : r.Address + r.Bytes.size() <= 0x1000000 ? 2 : 3;
        text += SRecordLine(type, r.Address, r.Bytes) + lineEnd;
    }
    text += SRecordLine(records.size() <= 0xFFFF ? 5 : 6, static_cast<std::uint32_t>(records.size()), {}) + lineEnd;
    return text + SRecordLine(7, 0, {}) + lineEnd;
}

// Random data records that never overlap or cross a 64 KiB boundary:
// blocks of up to `maxBlock` bytes with gaps between them, starting at
// `base`, split into records of 1 to 64 bytes (up to 250 when `longRecords`).
// With `shuffle`, some records trade places, so addresses do not ascend.
inline std::vector<ImageRecordData> RandomImageRecords(std::uint32_t seed, std::uint32_t base, std::size_t blocks,
                                                       std::size_t maxBlock, bool shuffle, bool longRecords = false) {
    std::mt19937 random(seed);
    std::vector<ImageRecordData> records;
    std::uint64_t at = base;
    for (std::size_t b = 0; b < blocks; ++b) {
        at += random() % 3 == 0 ? 0 : random() % 300; // sometimes adjacent blocks
        std::size_t left = 1 + random() % maxBlock;
        while (left > 0 && at < 0xFFFFFFFFull) {
            std::size_t length = std::min<std::size_t>({left, 1 + random() % (longRecords ? 250 : 64)});
            length = static_cast<std::size_t>(std::min<std::uint64_t>(length, 0x10000 - (at & 0xFFFF)));
            length = static_cast<std::size_t>(std::min<std::uint64_t>(length, 0x100000000ull - at));
            ImageRecordData record{static_cast<std::uint32_t>(at), std::vector<std::uint8_t>(length)};
            for (auto& byte : record.Bytes) byte = static_cast<std::uint8_t>(random());
            records.push_back(std::move(record));
            at += length;
            left -= length;
        }
    }
    if (shuffle && records.size() > 1)
        for (std::size_t i = 0; i < records.size() / 4 + 1; ++i)
            std::swap(records[random() % records.size()], records[random() % records.size()]);
    return records;
}

} // namespace vellomar::testing
