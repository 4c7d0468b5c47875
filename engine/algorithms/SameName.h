#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

namespace vellomar {

// Whether two algorithm names are the same but for the case of their
// letters: names are looked up however they are typed.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace vellomar
