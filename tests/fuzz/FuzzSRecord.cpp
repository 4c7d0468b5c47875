// Fuzzes the S-record reader against the simple parser (see FuzzImageText.h).
#include "FuzzImageText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vellomar::fuzz::FuzzImageText(data, size, *vellomar::FindImageFormat("srec"));
}
