#include "vellomar/ChecksumEngine.h"

#include "algorithms/CrcRunner.h"

#include <stdexcept>

namespace vellomar {

struct ChecksumEngine::Crc {
    CrcRunner Runner;
};

namespace {

std::uint32_t AddMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus + b % modulus) % modulus);
}

std::uint32_t MulMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus) * (b % modulus) % modulus);
}

std::uint32_t SubMod(std::uint64_t a, std::uint64_t b, std::uint32_t modulus) {
    return static_cast<std::uint32_t>((a % modulus + modulus - b % modulus) % modulus);
}

// Fletcher-16 and Adler-32: B's bytes each add to Sum2 once more for every
// byte of B after them, which B's own Sum2 holds, and A's Sum1 once per
// byte of B.
RunningSums CombineByteSums(const RunningSums& a, const RunningSums& b, std::uint64_t bLength, std::uint32_t modulus) {
    return {AddMod(a.Sum1, b.Sum1, modulus), AddMod(AddMod(a.Sum2, b.Sum2, modulus), MulMod(bLength, a.Sum1, modulus), modulus),
            0};
}

// Fletcher-32 takes words, so a slice that starts at an odd offset pairs
// its bytes differently from the stream. Since 2^16 = 1 modulo 65535, a
// byte at offset p counts as b * 256^(p mod 2), and only the parity of an
// offset matters to Sum1; Sum2 weighs it by its word's distance from the
// end. Writing W for the number of words (an odd last byte padded) and
//   S = Sum1 = sum of b_p * 256^(p mod 2),   T = sum of b_p * 256^(p mod 2) * floor(p / 2),
// Sum2 = W * S - T. A slice B that follows A of odd length has each offset
// one higher: its S becomes 256 S (the parity flips), its high bytes are
// the ones that were low (S - 256 H), and its word indices grow by one for
// the bytes at odd offsets, which adds 256 * 256 * H = H to T.
RunningSums CombineWordSums(const RunningSums& a, std::uint64_t aLength, const RunningSums& b,
                            std::uint64_t bLength) {
    constexpr std::uint32_t m = kFletcher32Modulus;
    const auto words = [](std::uint64_t length) { return length / 2 + length % 2; };
    const std::uint32_t tA = SubMod(MulMod(words(aLength), a.Sum1, m), a.Sum2, m);
    const std::uint32_t tB = SubMod(MulMod(words(bLength), b.Sum1, m), b.Sum2, m);
    // B's bytes sit floor(aLength / 2) words further on.
    const std::uint32_t tBMoved = AddMod(MulMod(aLength / 2, b.Sum1, m), tB, m);
    std::uint32_t s, t, high;
    if (aLength % 2 == 0) {
        s = AddMod(a.Sum1, b.Sum1, m);
        high = AddMod(a.HighBytes, b.HighBytes, m);
        t = AddMod(tA, tBMoved, m);
    } else {
        s = AddMod(a.Sum1, MulMod(256, b.Sum1, m), m);
        high = AddMod(a.HighBytes, SubMod(b.Sum1, MulMod(256, b.HighBytes, m), m), m);
        t = AddMod(AddMod(tA, MulMod(256, tBMoved, m), m), b.HighBytes, m);
    }
    return {s, SubMod(MulMod(words(aLength + bLength), s, m), t, m), high};
}

// Fletcher-32 over bytes: a stream that stopped at an odd length has its
// last byte counted as a word of its own (high byte zero); the next byte
// completes that word, adding 256 b to it and so to both sums.
void UpdateWordSums(const NamedRunningSumsKernels& kernels, ChecksumState& state, const std::byte* data,
                    std::size_t size) {
    constexpr std::uint32_t m = kFletcher32Modulus;
    RunningSums& sums = state.Sums;
    if (size > 0 && state.Length % 2 == 1) {
        const auto high = static_cast<std::uint8_t>(data[0]);
        sums.Sum1 = AddMod(sums.Sum1, 256u * high, m);
        sums.Sum2 = AddMod(sums.Sum2, 256u * high, m);
        sums.HighBytes = AddMod(sums.HighBytes, high, m);
        ++data;
        --size;
    }
    kernels.Fletcher32(sums, data, size & ~std::size_t{1});
    if (size % 2 == 1) {
        sums.Sum1 = AddMod(sums.Sum1, static_cast<std::uint8_t>(data[size - 1]), m);
        sums.Sum2 = AddMod(sums.Sum2, sums.Sum1, m);
    }
}

} // namespace

ChecksumEngine::ChecksumEngine(const Algorithm& algorithm)
    : algorithm_(algorithm), sums_(&Kernels().RunningSums) {
    switch (algorithm_.Kind) {
    case AlgorithmKind::Sum:
        throw std::invalid_argument("the additive sum is computed by the pass at its unit width and byte order");
    case AlgorithmKind::Crc: {
        const CrcModel& model = algorithm_.Crc;
        if (model.Width < 1 || model.Width > 64) throw std::invalid_argument("a CRC's width must be 1 to 64");
        const std::uint64_t outside = model.Width == 64 ? 0 : ~std::uint64_t{0} << model.Width;
        if (((model.Poly | model.Init | model.XorOut) & outside) != 0)
            throw std::invalid_argument("a CRC's poly, init and xorout must fit in its width");
        crc_ = std::make_shared<const Crc>(Crc{CrcRunner(model)});
        break;
    }
    case AlgorithmKind::Fletcher16:
    case AlgorithmKind::Fletcher32:
    case AlgorithmKind::Adler32: break;
    }
}

ChecksumState ChecksumEngine::Start() const {
    ChecksumState state;
    if (crc_) state.Register = crc_->Runner.Start();
    if (algorithm_.Kind == AlgorithmKind::Adler32) state.Sums.Sum1 = 1;
    return state;
}

ChecksumState ChecksumEngine::StartZero() const { return {}; }

void ChecksumEngine::Update(ChecksumState& state, std::span<const std::byte> bytes) const {
    switch (algorithm_.Kind) {
    case AlgorithmKind::Sum: break;
    case AlgorithmKind::Crc: state.Register = crc_->Runner.Update(state.Register, bytes.data(), bytes.size()); break;
    case AlgorithmKind::Fletcher16: sums_->Fletcher16(state.Sums, bytes.data(), bytes.size()); break;
    case AlgorithmKind::Fletcher32: UpdateWordSums(*sums_, state, bytes.data(), bytes.size()); break;
    case AlgorithmKind::Adler32: sums_->Adler32(state.Sums, bytes.data(), bytes.size()); break;
    }
    state.Length += bytes.size();
}

ChecksumState ChecksumEngine::Combine(const ChecksumState& before, const ChecksumState& after) const {
    ChecksumState state;
    state.Length = before.Length + after.Length;
    switch (algorithm_.Kind) {
    case AlgorithmKind::Sum: break;
    case AlgorithmKind::Crc: state.Register = crc_->Runner.Combine(before.Register, after.Register, after.Length); break;
    case AlgorithmKind::Fletcher16:
        state.Sums = CombineByteSums(before.Sums, after.Sums, after.Length, kFletcher16Modulus);
        break;
    case AlgorithmKind::Fletcher32:
        state.Sums = CombineWordSums(before.Sums, before.Length, after.Sums, after.Length);
        break;
    case AlgorithmKind::Adler32:
        state.Sums = CombineByteSums(before.Sums, after.Sums, after.Length, kAdler32Modulus);
        break;
    }
    return state;
}

std::uint64_t ChecksumEngine::Finish(const ChecksumState& state) const {
    switch (algorithm_.Kind) {
    case AlgorithmKind::Sum: break;
    case AlgorithmKind::Crc: return crc_->Runner.Finish(state.Register);
    case AlgorithmKind::Fletcher16: return std::uint64_t{state.Sums.Sum2} << 8 | state.Sums.Sum1;
    case AlgorithmKind::Fletcher32:
    case AlgorithmKind::Adler32: return std::uint64_t{state.Sums.Sum2} << 16 | state.Sums.Sum1;
    }
    return 0;
}

std::uint64_t ChecksumEngine::Compute(std::span<const std::byte> bytes) const {
    ChecksumState state = Start();
    Update(state, bytes);
    return Finish(state);
}

} // namespace vellomar
