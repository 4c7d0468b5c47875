#include "algorithms/CrcCatalogueText.h"

namespace vellomar {

std::string_view CrcCatalogueText() {
    // Written by the build from crc-catalogue.txt: the file's text as one
    // raw string literal.
    static constexpr std::string_view kText =
#include "CrcCatalogueText.inc"
        ;
    return kText;
}

} // namespace vellomar
