// The field Identify reads a stored value from: one that runs past the last
// address there is, or that lies outside the data, is an input error, never
// a read outside the file's bytes; the polynomial search checks it the same
// way.

#include "vellomar/Identify.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vellomar {
namespace {

IdentifyInput Binary(std::string name, std::uint32_t seed) {
    IdentifyInput input;
    input.Name = std::move(name);
    auto bytes = std::make_shared<const std::vector<std::byte>>(testing::RandomBytes(64, seed));
    input.Bytes[0] = input.Bytes[1] = bytes;
    return input;
}

// The message the search throws, or "" when it throws none.
template <typename Search> std::string Refusal(Search search) {
    try {
        search();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(IdentifyField, AFieldOutsideTheDataOrPastTheLastAddressIsAnInputError) {
    const std::vector<IdentifyInput> inputs{Binary("a.bin", 1), Binary("b.bin", 2)};
    struct Case {
        std::uint64_t Address;
        unsigned Size;
        const char* Says; // a part of the message
    };
    const Case cases[] = {
        // Its end wraps past 2^64 to a small address inside the data.
        {0xFFFFFFFFFFFFFFFF, 4, "FFFFFFFFFFFFFFFF+4 runs past the last address"},
        {0xFFFFFFFFFFFFFFFD, 8, "FFFFFFFFFFFFFFFD+8 runs past the last address"},
        {0xFFFFFFFFFFFFFFFF, 2, "FFFFFFFFFFFFFFFF+2 runs past the last address"},
        // Its end is exactly 2^64, which reads as 0.
        {0xFFFFFFFFFFFFFFFC, 4, "no data at FFFFFFFFFFFFFFFC+4"},
        {0xFFFFFFFFFFFFFFFF, 1, "no data at FFFFFFFFFFFFFFFF+1"},
        // Just past the data, and straddling its end.
        {64, 4, "no data at 00000040+4"},
        {62, 4, "no data at 0000003E+4"},
        // No size a stored value has.
        {0, 9, "1 to 8 bytes"},
        {0, 0, "1 to 8 bytes"},
    };
    for (const Case& c : cases) {
        IdentifyRequest request;
        request.Address = c.Address;
        request.Size = c.Size;
        SCOPED_TRACE(std::to_string(c.Address) + "+" + std::to_string(c.Size));
        const std::string identify = Refusal([&] { Identify(inputs, request, 1); });
        EXPECT_NE(identify.find(c.Says), std::string::npos) << identify;
        std::map<unsigned, std::uint64_t> tried;
        const std::string search = Refusal([&] { SearchCrcModels(inputs, request, tried, 1); });
        EXPECT_EQ(search, identify);
        EXPECT_TRUE(tried.empty());
    }
    // The last bytes of the data are a field like any other.
    IdentifyRequest last;
    last.Address = 60;
    last.Size = 4;
    EXPECT_NO_THROW(Identify(inputs, last, 1));
}

} // namespace
} // namespace vellomar
