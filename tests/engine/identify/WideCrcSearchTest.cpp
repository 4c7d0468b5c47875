// The search for CRCs of any width outside the catalogue: a CRC planted in
// files of different lengths is found with its polynomial, init, xorout and
// reflections; random files give no model that chance would not explain.

#include "vellomar/Identify.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vellomar {
namespace {

std::uint64_t Reflected(std::uint64_t value, unsigned width) {
    std::uint64_t result = 0;
    for (unsigned i = 0; i < width; ++i, value >>= 1) result = result << 1 | (value & 1);
    return result;
}

// The CRC bit by bit, written from the model's definition, independent of
// the engine's tables and folding.
std::uint64_t BitwiseCrc(const CrcModel& m, std::span<const std::byte> bytes) {
    const std::uint64_t top = std::uint64_t{1} << (m.Width - 1);
    const std::uint64_t mask = m.Width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m.Width) - 1;
    std::uint64_t reg = m.Init;
    for (const std::byte b : bytes)
        for (int i = 0; i < 8; ++i) {
            const unsigned bit = (static_cast<unsigned>(b) >> (m.RefIn ? i : 7 - i)) & 1;
            const bool out = ((reg & top) != 0) != (bit != 0);
            reg = (reg << 1) & mask;
            if (out) reg ^= m.Poly;
        }
    return (m.RefOut ? Reflected(reg, m.Width) : reg) ^ m.XorOut;
}

CrcModel Model(unsigned width, std::uint64_t poly, std::uint64_t init, bool refIn, bool refOut, std::uint64_t xorOut) {
    CrcModel m;
    m.Width = width;
    m.Poly = poly;
    m.Init = init;
    m.RefIn = refIn;
    m.RefOut = refOut;
    m.XorOut = xorOut;
    return m;
}

// A random file of `length` bytes whose first `size` bytes hold the CRC of
// the rest, in `order` (none planted when `model` is null).
IdentifyInput Planted(const CrcModel* model, std::size_t length, unsigned size, ByteOrder order, std::uint64_t seed) {
    std::vector<std::byte> bytes = testing::RandomBytes(length, seed);
    if (model) {
        const std::uint64_t value = BitwiseCrc(*model, std::span(bytes).subspan(size));
        for (unsigned i = 0; i < size; ++i)
            bytes[i] = static_cast<std::byte>(value >> (8 * (order == ByteOrder::Little ? i : size - 1 - i)));
    }
    IdentifyInput input;
    input.Name = "f" + std::to_string(length);
    input.Bytes[0] = input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    return input;
}

TEST(WideCrcSearch, FindsACrcOfAnyWidthFromThreeFilesOfDifferentLengths) {
    if (!WideCrcSearchAvailable()) GTEST_SKIP() << "built without the binary-polynomial library";
    struct Case {
        const char* What;
        CrcModel Planted;
        unsigned Size;
        ByteOrder Order;
    };
    const Case cases[] = {
        {"Koopman's CRC-32, all-ones init and xorout",
         Model(32, 0x741B8CD7, 0xFFFFFFFF, true, true, 0xFFFFFFFF), 4, ByteOrder::Little},
        {"a CRC-32 with an arbitrary init and xorout, not reflected",
         Model(32, 0x741B8CD7, 0x12345678, false, false, 0x9ABCDEF0), 4, ByteOrder::Big},
        {"a custom CRC-64, reflected", Model(64, 0x1DBF3C5E6A0B7D29, 0xFFFFFFFFFFFFFFFF, true, true, 0x5A5A5A5A5A5A5A5A),
         8, ByteOrder::Little},
        {"a CRC-24 in three bytes, input reflected only", Model(24, 0x1A2B3D, 0xABCDEF, true, false, 0x000000), 3,
         ByteOrder::Big},
        {"a 40-bit CRC in five bytes", Model(40, 0x12345678AB, 0, false, false, 0xFFFFFFFFFF), 5, ByteOrder::Little},
        // x + 1 divides this polynomial: two init and xorout pairs give the
        // same CRC, and the one with the simple xorout is the one shown.
        {"a CRC-24 with x + 1 a factor, xorout 0, init's top bit set",
         Model(24, 0x3A5C6B, 0x9E3779, false, false, 0x000000), 3, ByteOrder::Big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<IdentifyInput> inputs;
        std::uint64_t seed = 1;
        for (const std::size_t length : {3000u, 4100u, 5555u})
            inputs.push_back(Planted(&c.Planted, length, c.Size, c.Order, seed++));
        IdentifyRequest request;
        request.Address = 0;
        request.Size = c.Size;
        std::map<unsigned, std::uint64_t> tried;
        const std::vector<IdentifyMatch> matches = SearchWideCrcModels(inputs, request, tried, 0);
        const auto found = std::find_if(matches.begin(), matches.end(), [&](const IdentifyMatch& m) {
            const CrcModel* model = ModelOf(m.Algo);
            return model && model->Width == c.Planted.Width && model->Poly == c.Planted.Poly &&
                   model->Init == c.Planted.Init && model->XorOut == c.Planted.XorOut &&
                   model->RefIn == c.Planted.RefIn && model->RefOut == c.Planted.RefOut &&
                   m.ValueOrder == c.Order && m.Kind == RangeKind::AfterField;
        });
        ASSERT_NE(found, matches.end()) << matches.size() << " other models";
        EXPECT_TRUE(found->Searched);
        EXPECT_EQ(found->ValueBits, c.Planted.Width);
        EXPECT_GT(tried[c.Planted.Width], 0u);
        // The bits that went into fitting leave some of the three values'
        // bits to tell it from chance (all but one with an arbitrary init
        // and xorout).
        EXPECT_LT(found->Fitted, 3 * c.Planted.Width);
    }
}

TEST(WideCrcSearch, AFourthFileOfALengthSeenSettlesTheModelAndTwoOfOneLengthGiveThePolynomial) {
    if (!WideCrcSearchAvailable()) GTEST_SKIP() << "built without the binary-polynomial library";
    const CrcModel planted = Model(32, 0x741B8CD7, 0x0BADF00D, true, true, 0xFFFFFFFF);
    std::vector<IdentifyInput> inputs;
    std::uint64_t seed = 7;
    for (const std::size_t length : {2000u, 2000u, 2600u, 3100u})
        inputs.push_back(Planted(&planted, length, 4, ByteOrder::Little, seed++));
    IdentifyRequest request;
    request.Size = 4;
    std::map<unsigned, std::uint64_t> tried;
    const std::vector<IdentifyMatch> matches = SearchWideCrcModels(inputs, request, tried, 0);
    // The planted model over the data after the field, and besides only
    // the same polynomial over the whole file with the field read as 00 or
    // FF (an init that reaches the planted one after those four bytes),
    // each giving every file's value bit by bit.
    ASSERT_FALSE(matches.empty());
    std::size_t after = 0;
    for (const IdentifyMatch& m : matches) {
        const CrcModel& model = *ModelOf(m.Algo);
        EXPECT_EQ(model.Poly, planted.Poly);
        if (m.Kind == RangeKind::AfterField) {
            ++after;
            EXPECT_EQ(m.Algo, AlgorithmFromModel(planted));
            continue;
        }
        ASSERT_EQ(m.Kind, RangeKind::Whole);
        for (const IdentifyInput& input : inputs) {
            std::vector<std::byte> message = *input.Bytes[0];
            std::fill_n(message.begin(), 4, m.Fill);
            EXPECT_EQ(BitwiseCrc(model, message), StoredValue(input, request, ByteOrder::Little));
        }
    }
    EXPECT_EQ(after, 1u);
    // Two files of one length alone give the polynomial (init and xorout
    // only together), and the model found gives both files' values.
    const std::vector<IdentifyInput> twins{inputs[0], inputs[1]};
    const std::vector<IdentifyMatch> fromTwins = SearchWideCrcModels(twins, request, tried, 0);
    EXPECT_TRUE(std::any_of(fromTwins.begin(), fromTwins.end(), [](const IdentifyMatch& m) {
        return ModelOf(m.Algo)->Poly == 0x741B8CD7 && ModelOf(m.Algo)->RefIn;
    }));
}

// These three files (their bytes from fixed seeds) fit the planted CRC-64
// and, as simply (the same arbitrary init, xorout 0), another polynomial
// sharing most of its factors: neither is decided, and both count as
// having taken every bit the files hold. A fourth file of another length
// leaves the planted polynomial alone.
TEST(WideCrcSearch, AnotherPolynomialFittingAsSimplyLeavesBothUndecided) {
    if (!WideCrcSearchAvailable()) GTEST_SKIP() << "built without the binary-polynomial library";
    const CrcModel planted = Model(64, 0x9A6C9329AC4BC9B5, 0x0123456789ABCDEF, true, true, 0);
    std::vector<IdentifyInput> inputs;
    for (const std::size_t length : {3000u, 3464u, 4465u, 5001u})
        inputs.push_back(Planted(&planted, length, 8, ByteOrder::Little, 1260 + length));
    IdentifyRequest request;
    request.Size = 8;
    std::map<unsigned, std::uint64_t> tried;
    const auto polys = [](const std::vector<IdentifyMatch>& matches, bool decided, std::size_t files) {
        std::vector<std::uint64_t> found;
        for (const IdentifyMatch& m : matches)
            if ((m.Fitted < m.ValueBits * files) == decided && m.Algo.Model.RefIn) found.push_back(m.Algo.Model.Poly);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    };
    const std::vector<IdentifyInput> three(inputs.begin(), inputs.begin() + 3);
    const std::vector<IdentifyMatch> fromThree = SearchWideCrcModels(three, request, tried, 0);
    EXPECT_TRUE(polys(fromThree, true, 3).empty());
    const std::vector<std::uint64_t> undecided = polys(fromThree, false, 3);
    EXPECT_TRUE(std::binary_search(undecided.begin(), undecided.end(), planted.Poly));
    EXPECT_GE(undecided.size(), 2u);
    EXPECT_EQ(polys(SearchWideCrcModels(inputs, request, tried, 0), true, 4), std::vector{planted.Poly});
}

TEST(WideCrcSearch, RandomFilesGiveNoModelThatTheirValuesRuleIn) {
    if (!WideCrcSearchAvailable()) GTEST_SKIP() << "built without the binary-polynomial library";
    for (const unsigned size : {3u, 4u, 8u}) {
        SCOPED_TRACE(size);
        std::vector<IdentifyInput> inputs;
        std::uint64_t seed = 100 + size;
        for (const std::size_t length : {3000u, 4100u, 5555u})
            inputs.push_back(Planted(nullptr, length, size, ByteOrder::Little, seed++));
        IdentifyRequest request;
        request.Size = size;
        std::map<unsigned, std::uint64_t> tried;
        // A model three random values fit has an init and xorout as
        // arbitrary as they are: it leaves at most one bit to chance.
        for (const IdentifyMatch& m : SearchWideCrcModels(inputs, request, tried, 0))
            EXPECT_GE(m.Fitted + 1, 3 * m.ValueBits) << AlgorithmName(m.Algo);
        // A fourth file rules every such model out.
        inputs.push_back(Planted(nullptr, 6100, size, ByteOrder::Little, seed++));
        EXPECT_TRUE(SearchWideCrcModels(inputs, request, tried, 0).empty());
    }
}

} // namespace
} // namespace vellomar
