// Opens an Intel HEX or S-record image and reads it whole through the
// checksum pass (256 KiB reads through SourceFile::Read, as the window and
// vellomar-sum do), from address 0 to the highest data address, and prints
// the image's extent and the 32-bit byte sum:
//
//   vellomar_image_bench [--fill HEX] intel|srec FILE
//       LOWEST HIGHEST SUM32
//
// bench/run-image-bench times it against srec_cat and compares the sums.

#include "ChecksumPass.h"
#include "FormatHex.h"
#include "ImageSource.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    using namespace vellomar;
    std::byte fill{0};
    int arg = 1;
    if (argc > 2 && std::string(argv[1]) == "--fill") {
        fill = static_cast<std::byte>(std::strtoul(argv[2], nullptr, 16));
        arg = 3;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: %s [--fill HEX] intel|srec FILE\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[arg];
    const ImageFormat format = kind == "srec" ? ImageFormat::SRecord : ImageFormat::IntelHex;
    try {
        const auto image = OpenImageSource(argv[arg + 1], format, fill);
        const ChecksumReport report = RunChecksumPass(*image, {0, image->Size()}, PassSettings{});
        std::printf("%s %s %s\n", FormatHex(image->LowestAddress(), 8).c_str(),
                    FormatHex(image->HighestAddress(), 8).c_str(), FormatHex(report.Sum & 0xFFFFFFFF, 8).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
