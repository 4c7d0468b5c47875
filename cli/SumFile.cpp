#include "SumFile.h"

#include "ExitCodes.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "vellomar/ParallelPass.h"

#include <stdexcept>

namespace vellomar::cli {

namespace {

// The range over an image: addresses, from --start or the image's lowest
// data address, to --length, --to or its highest data address.
std::optional<ChecksumRange> ImageRange(const CommandLine& line, const ImageSource& image) {
    const ChecksumRange whole = DefaultImageRange(image);
    const std::uint64_t start = line.Start.value_or(whole.Start);
    if (line.Length) return ChecksumRange{start, *line.Length};
    const std::uint64_t last = line.To.value_or(whole.Start + whole.Length - 1);
    const auto range = RangeFromFields(start, last, RangeMode::To);
    if (std::holds_alternative<InvertedRange>(range)) return std::nullopt;
    return std::get<ChecksumRange>(range);
}

// The file as the image --input asks for, or nothing to read it as bytes.
std::unique_ptr<ImageSource> OpenAsImage(InputKind input, std::unique_ptr<SourceFile>& file, std::byte fill) {
    switch (input) {
    case InputKind::IntelHex: return OpenImageSource(std::move(file), ImageFormat::IntelHex, fill);
    case InputKind::SRecord: return OpenImageSource(std::move(file), ImageFormat::SRecord, fill);
    case InputKind::Auto: return OpenDetectedImage(file, fill);
    case InputKind::Binary: break;
    }
    return nullptr;
}

} // namespace

FileSum SumFile(const std::string& path, const CommandLine& line, const SourceOpener& open, unsigned workers) {
    FileSum result;
    try {
        std::unique_ptr<SourceFile> file = open(path);
        const std::unique_ptr<ImageSource> image = OpenAsImage(line.Input, file, line.Settings.Fill);
        if (!image) {
            result.Report = RunParallelChecksumPass(*file, RequestedRange(line), line.Settings, workers);
            return result;
        }
        result.Input = image->Format() == ImageFormat::IntelHex ? InputKind::IntelHex : InputKind::SRecord;
        const std::optional<ChecksumRange> range = ImageRange(line, *image);
        if (!range) {
            result.Error = path + ": The end offset lies before the image's lowest address, " +
                           FormatHex(image->LowestAddress(), 8) + ".";
            result.Status = kExitUsage;
            return result;
        }
        result.Report = RunParallelChecksumPass(*image, *range, line.Settings, workers);
    } catch (const FileOpenError& e) {
        result.Error = e.what();
        result.Status = kExitFileError;
    } catch (const FileReadError& e) {
        result.Error = e.what();
        result.Status = kExitFileError;
    } catch (const ImageFormatError& e) {
        result.Error = e.what();
        result.Status = kExitFileError;
    }
    return result;
}

} // namespace vellomar::cli
