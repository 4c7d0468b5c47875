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

// The range over an image: addresses, from --start or the lowest data
// address, to --length, --to or the highest data address.
std::optional<ChecksumRange> ImageRange(const CommandLine& line, const ImageSource& image) {
    const std::uint64_t start = line.Start ? *line.Start : image.LowestAddress();
    if (line.Length) return ChecksumRange{start, *line.Length};
    const std::uint64_t last = line.To ? *line.To : image.HighestAddress();
    const auto range = RangeFromFields(start, last, RangeMode::To);
    if (std::holds_alternative<InvertedRange>(range)) return std::nullopt;
    return std::get<ChecksumRange>(range);
}

std::optional<ImageFormat> FormatOf(InputKind input, SourceFile& file) {
    switch (input) {
    case InputKind::IntelHex: return ImageFormat::IntelHex;
    case InputKind::SRecord: return ImageFormat::SRecord;
    case InputKind::Auto: return file.IsStream() ? std::nullopt : DetectImageFormat(file);
    case InputKind::Binary: break;
    }
    return std::nullopt;
}

ChecksumReport RunPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                       PassThreads threads) {
    if (ThreadBudget* const* budget = std::get_if<ThreadBudget*>(&threads))
        return RunParallelChecksumPass(file, range, settings, **budget);
    return RunParallelChecksumPass(file, range, settings, std::get<unsigned>(threads));
}

} // namespace

FileSum SumFile(const std::string& path, const CommandLine& line, const SourceOpener& open, PassThreads threads) {
    FileSum result;
    try {
        std::unique_ptr<SourceFile> file = open(path);
        const std::optional<ImageFormat> format = FormatOf(line.Input, *file);
        if (!format) {
            result.Report = RunPass(*file, RequestedRange(line), line.Settings, threads);
            return result;
        }
        result.Input = *format == ImageFormat::IntelHex ? InputKind::IntelHex : InputKind::SRecord;
        const std::unique_ptr<ImageSource> image = OpenImageSource(std::move(file), *format, line.Settings.Fill);
        const std::optional<ChecksumRange> range = ImageRange(line, *image);
        if (!range) {
            result.Error = path + ": The end offset lies before the image's lowest address, " +
                           FormatHex(image->LowestAddress(), 8) + ".";
            result.Status = kExitUsage;
            return result;
        }
        result.Report = RunPass(*image, *range, line.Settings, threads);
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
