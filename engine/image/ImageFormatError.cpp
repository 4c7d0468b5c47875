#include "vellomar/ImageFormatError.h"

#include "vellomar/MessageName.h"

namespace vellomar {

namespace {

// The message from its facts; `line` 0 for the whole file, `otherLine` 0
// for one line.
std::string ImageMessage(const std::string& path, std::uint64_t line, std::uint64_t otherLine, const std::string& reason) {
    std::string text = "Cannot read image " + QuotedMessageName(path);
    if (otherLine != 0)
        text += " at lines " + std::to_string(line) + " and " + std::to_string(otherLine);
    else if (line != 0)
        text += " at line " + std::to_string(line);
    return text + ". " + reason;
}

} // namespace

std::string_view KindName(ImageErrorKind kind) {
    switch (kind) {
    case ImageErrorKind::Checksum: return "checksum";
    case ImageErrorKind::Address: return "address";
    case ImageErrorKind::Overlap: return "overlap";
    case ImageErrorKind::Count: return "count";
    case ImageErrorKind::AfterEnd: return "after-end";
    case ImageErrorKind::Empty: return "empty";
    case ImageErrorKind::NoEnd: return "no-end";
    case ImageErrorKind::NoData: return "no-data";
    case ImageErrorKind::Stream: return "stream";
    case ImageErrorKind::Magic: return "magic";
    case ImageErrorKind::Truncated: return "truncated";
    case ImageErrorKind::ElfClass: return "elf-class";
    case ImageErrorKind::ElfEncoding: return "elf-encoding";
    case ImageErrorKind::EntrySize: return "entry-size";
    case ImageErrorKind::HeaderCount: return "header-count";
    case ImageErrorKind::PastEnd: return "past-end";
    case ImageErrorKind::SegmentSize: return "segment-size";
    case ImageErrorKind::Syntax: break;
    }
    return "syntax";
}

ImageFormatError::ImageFormatError(const std::string& path, ImageErrorKind kind, std::uint64_t line,
                                   const std::string& reason)
    : ImageFormatError(path, kind, line, 0, reason) {}

ImageFormatError::ImageFormatError(const std::string& path, ImageErrorKind kind, std::uint64_t line,
                                   std::uint64_t otherLine, const std::string& reason)
    : std::runtime_error(ImageMessage(path, line, otherLine, reason)), path_(path), kind_(kind), line_(line),
      otherLine_(otherLine) {}

ImageFormatError::ImageFormatError(const std::string& path, ImageErrorKind kind, const std::string& reason)
    : ImageFormatError(path, kind, 0, 0, reason) {}

} // namespace vellomar
