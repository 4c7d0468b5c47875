/*
 * Gives sources without positioned reads a ReadAt that throws std::logic_error.
 */
#include "vellomar/SourceFile.h"

#include <stdexcept>

namespace vellomar {

std::size_t SourceFile::ReadAt(std::uint64_t, std::span<std::byte>) const {
    throw std::logic_error("this source reads only in order");
}

} // namespace vellomar
