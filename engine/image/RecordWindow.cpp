#include "image/RecordWindow.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vellomar {

RecordWindow::RecordWindow(const std::vector<IndexedRecord>& records, std::byte fill, WindowLimits limits)
    : records_(records), fill_(fill), limits_(limits) {
    // Text offset and place share one 64-bit key, so that the sort that puts
    // a window in text order moves plain integers: the place gets the bits
    // the text's size leaves free, which bounds the records of a window too.
    const std::uint64_t lastOffset =
        records.empty() ? 0 : std::max_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
                                  return a.TextOffset < b.TextOffset;
                              })->TextOffset;
    const int placeBits = std::min(32, 64 - static_cast<int>(std::bit_width(lastOffset)));
    limits_.Records = std::max<std::size_t>(1, std::min<std::size_t>(limits_.Records, std::size_t{1} << placeBits));
    limits_.Bytes = std::max<std::uint64_t>(1, limits_.Bytes);
}

void RecordWindow::Read(RecordReader& reader, std::byte* out, std::uint64_t& at, std::uint64_t stop) {
    const std::uint64_t first = at;
    while (at < stop) {
        if (at >= low_ && at < high_) {
            const std::uint64_t bytes = std::min(stop, high_) - at;
            std::memcpy(out + (at - first), bytes_.data() + (at - low_), static_cast<std::size_t>(bytes));
            at += bytes;
            continue;
        }
        // The first record that ends after `at`: fill up to it, or load the
        // window that starts in it.
        const auto next = std::partition_point(records_.begin(), records_.end(),
                                               [&](const IndexedRecord& r) { return r.EndAddress() <= at; });
        const std::uint64_t data = next == records_.end() ? stop : std::min<std::uint64_t>(next->Address, stop);
        if (data > at) {
            std::memset(out + (at - first), static_cast<int>(fill_), static_cast<std::size_t>(data - at));
            at = data;
            continue;
        }
        Load(reader, at, static_cast<std::size_t>(next - records_.begin()));
    }
}

void RecordWindow::Load(RecordReader& reader, std::uint64_t at, std::size_t first) {
    Forget();
    // From `at`, the windows still needed under both limits, and this one as
    // an equal share of what is left, addresses and records both.
    const std::uint64_t span = records_.back().EndAddress() - at;
    const std::size_t left = records_.size() - first;
    const std::uint64_t windows = std::max<std::uint64_t>((span + limits_.Bytes - 1) / limits_.Bytes,
                                                          (left + limits_.Records - 1) / limits_.Records);
    std::uint64_t stop = at + (span + windows - 1) / windows;
    const std::size_t most = static_cast<std::size_t>((left + windows - 1) / windows);
    std::size_t last = static_cast<std::size_t>(
        std::partition_point(records_.begin() + static_cast<std::ptrdiff_t>(first), records_.end(),
                             [&](const IndexedRecord& r) { return r.Address < stop; }) -
        records_.begin());
    if (last - first > most) {
        last = first + most;
        stop = records_[last].Address;
    }
    bytes_.resize(static_cast<std::size_t>(stop - at));
    std::memset(bytes_.data(), static_cast<int>(fill_), bytes_.size());

    const int placeBits = static_cast<int>(std::bit_width(limits_.Records - 1));
    order_.clear();
    for (std::size_t k = first; k < last; ++k) order_.push_back(records_[k].TextOffset << placeBits | (k - first));
    std::sort(order_.begin(), order_.end());
    const std::uint64_t placeMask = (std::uint64_t{1} << placeBits) - 1;
    const auto record = [&](std::size_t m) -> const IndexedRecord& {
        return records_[first + (order_[m] & placeMask)];
    };

    // Which gaps of text between consecutive records to read through rather
    // than seek over: the narrowest first, by powers of two, for as long as
    // all read through stay within the budget. Few wide gaps (records near
    // one another in the text) cost one sweep; many wide ones (a window whose
    // records are strewn thinly through a long text) a read per record.
    std::uint64_t own = 0;
    std::array<std::uint64_t, 65> gapBytes{};
    for (std::size_t m = 0; m < order_.size(); ++m) {
        own += record(m).Chars;
        if (m + 1 < order_.size()) {
            const std::uint64_t gap = record(m + 1).TextOffset - record(m).TextEnd();
            gapBytes[static_cast<std::size_t>(std::bit_width(gap))] += gap;
        }
    }
    const std::uint64_t budget = own * (kWindowReadFactor - 1);
    std::uint64_t spent = 0;
    int widest = -1; // gaps of at most this many bits are read through
    for (int bits = 0; bits <= 64 && spent + gapBytes[static_cast<std::size_t>(bits)] <= budget; ++bits) {
        spent += gapBytes[static_cast<std::size_t>(bits)];
        widest = bits;
    }

    for (std::size_t m = 0; m < order_.size();) {
        std::size_t end = m + 1;
        while (end < order_.size() &&
               static_cast<int>(std::bit_width(record(end).TextOffset - record(end - 1).TextEnd())) <= widest)
            ++end;
        reader.Seek(record(m).TextOffset, record(m).Line, record(end - 1).TextEnd());
        for (; m < end; ++m) {
            const IndexedRecord& want = record(m);
            const RecordLine* got = reader.Next();
            while (got && got->Offset < want.TextOffset) got = reader.Next();
            if (!got || got->Offset != want.TextOffset || got->Line != want.Line || got->Kind != RecordKind::Data ||
                got->Address != want.AddressField || got->Length != want.Length)
                throw RecordFault{.Reason = {}, .Line = want.Line};
            const std::uint64_t from = std::max<std::uint64_t>(want.Address, at);
            const std::uint64_t to = std::min(want.EndAddress(), stop);
            std::memcpy(bytes_.data() + (from - at), got->Data + (from - want.Address),
                        static_cast<std::size_t>(to - from));
        }
    }
    low_ = at;
    high_ = stop;
}

} // namespace vellomar
