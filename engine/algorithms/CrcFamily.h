#pragma once

// The CRC: one family whose parameter is a model, from the catalogue or the
// user's own model line (Algorithm::Model). A model is put to work by a
// CrcRunner: its tables and the CRC kernel of the kernel table.

#include "algorithms/CrcRunner.h"
#include "algorithms/Family.h"

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

class CrcFamily {
public:
    // Every catalogue model, in the catalogue's order.
    static std::vector<Algorithm> Members() {
        std::vector<Algorithm> members;
        for (const CrcModel& model : CrcCatalogue()) members.push_back(AlgorithmFromModel(model));
        return members;
    }

    // The CRCs firmware carries most often, by the names they go by.
    static std::vector<std::string_view> Common() {
        return {"CRC-32",          "CRC-32/MPEG-2",  "CRC-32C",      "CRC-16/MODBUS", "CRC-16/XMODEM",
                "CRC-16/IBM-3740", "CRC-16/KERMIT", "CRC-8/SMBUS"};
    }

    static std::optional<Algorithm> Find(std::string_view name) {
        if (const CrcModel* model = FindCrcModel(name)) return AlgorithmFromModel(*model);
        return std::nullopt;
    }

    // A model with no name goes by its model line.
    static std::string Name(const Algorithm& algorithm) {
        return algorithm.Model.Name.empty() ? ModelLine(algorithm.Model) : algorithm.Model.Name;
    }
    static std::string ListingLine(const Algorithm& algorithm) { return ModelLine(algorithm.Model); }

    static AlgorithmEntry Entry(const Algorithm& algorithm) {
        AlgorithmEntry entry{algorithm, Name(algorithm), {}, ModelLine(algorithm.Model)};
        for (const CrcAlias& alias : CrcAliases())
            if (alias.For == algorithm.Model.Name) entry.Aliases.push_back(alias.Name);
        return entry;
    }

    static unsigned Bits(const Algorithm& algorithm) { return algorithm.Model.Width; }

    static constexpr bool kUnitsAsStored = false;
    using State = std::uint64_t; // the register, in the kernels' placement

    // A model of a width outside 1 to 64, or with numbers that do not fit
    // in its width, throws std::invalid_argument.
    CrcFamily(const Algorithm& algorithm, UnitFeed) : runner_(MakeRunner(algorithm.Model)) {}

    State Start() const { return runner_->Start(); }
    void Update(State& reg, std::uint64_t, std::span<const std::byte> bytes) const {
        reg = runner_->Update(reg, bytes.data(), bytes.size());
    }
    State Combine(const State& a, std::uint64_t, const State& b, std::uint64_t bLength) const {
        return runner_->Combine(a, b, bLength);
    }
    std::uint64_t Finish(const State& reg) const { return runner_->Finish(reg); }

private:
    static std::shared_ptr<const CrcRunner> MakeRunner(const CrcModel& model) {
        if (model.Width < 1 || model.Width > 64) throw std::invalid_argument("a CRC's width must be 1 to 64");
        const std::uint64_t outside = model.Width == 64 ? 0 : ~std::uint64_t{0} << model.Width;
        if (((model.Poly | model.Init | model.XorOut) & outside) != 0)
            throw std::invalid_argument("a CRC's poly, init and xorout must fit in its width");
        return std::make_shared<const CrcRunner>(model);
    }

    std::shared_ptr<const CrcRunner> runner_; // shared by copies: the tables are read-only
};

} // namespace vellomar
