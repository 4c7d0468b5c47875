/*
 * Turns errno values and conditions found while reading into exceptions that carry both a readable
 * message and fields a caller can test. Opening failures are sorted into a kind by their errno,
 * and the system's wording is trimmed so it can end a composed sentence. The short constructors
 * and the named factories all pass through one full constructor per class, which builds the text.
 * Errors that no failed system call caused carry errno 0 and a fixed sentence.
 */
#include "vellomar/FileErrors.h"

#include "vellomar/FormatHex.h"
#include "vellomar/MessageName.h"

#include <cerrno>
#include <cstring>

namespace vellomar {

namespace {

constexpr const char* kNotRegularText = "Not a regular file or block device";
constexpr const char* kShrankText = "The file ended before the range did; it may have shrunk during the calculation";
constexpr const char* kChangedText = "The file changed after the image was opened";

// ENOTDIR counts as not found: in "a/b" with "a" a regular file, nothing can exist under that
// name. An errno not listed still gives a usable kind, OpenFailed.
OpenErrorKind OpenKindOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return OpenErrorKind::NotFound;
    case EACCES:
    case EPERM: return OpenErrorKind::Permission;
    case EISDIR: return OpenErrorKind::IsDirectory;
    case EINVAL:
    case ENAMETOOLONG: return OpenErrorKind::BadName;
    default: return OpenErrorKind::OpenFailed;
    }
}

// The offset is left out when the failure has no place in the file, as when its size could not be
// read.
std::string ReadMessage(const std::string& path, const std::optional<std::uint64_t>& offset, const std::string& reason) {
    std::string text = "Cannot read file " + QuotedMessageName(path);
    if (offset) text += " at offset " + FormatHex(*offset, 8);
    return text + ". " + reason;
}

} // namespace

std::string SystemErrorText(int errnum) {
    char buffer[256];
#ifdef _WIN32
    const char* text = ::strerror_s(buffer, sizeof buffer, errnum) == 0 ? buffer : nullptr;
#else
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
#endif
    std::string result = text ? text : "Unknown error";
    while (!result.empty()) {
        // Drops final full stops, spaces and line breaks: "Access is denied.\r\n" becomes "Access
        // is denied". The comparison must be unsigned, since bytes from 0x80 up in a translated
        // message would be negative as signed char and be cut off as if they were control
        // characters.
        const unsigned char last = static_cast<unsigned char>(result.back());
        if (last > ' ' && last != '.') break;
        result.pop_back();
    }
    return result;
}

std::string_view KindName(OpenErrorKind kind) {
    switch (kind) {
    case OpenErrorKind::NotFound: return "not-found";
    case OpenErrorKind::Permission: return "permission";
    case OpenErrorKind::IsDirectory: return "is-directory";
    case OpenErrorKind::NotRegular: return "not-regular";
    case OpenErrorKind::BadName: return "bad-name";
    // Leaves the switch for the final return, which also answers for a value outside the
    // enumeration.
    case OpenErrorKind::OpenFailed: break;
    }
    return "open-failed";
}

std::string_view KindName(ReadErrorKind kind) {
    switch (kind) {
    case ReadErrorKind::SizeFailed: return "size-failed";
    case ReadErrorKind::Shrank: return "shrank";
    case ReadErrorKind::Changed: return "changed";
    case ReadErrorKind::ReadFailed: break;
    }
    return "read-failed";
}

FileOpenError::FileOpenError(const std::string& path, OpenErrorKind kind, int error, const std::string& reason)
    : std::runtime_error("Cannot open file " + QuotedMessageName(path) + ". " + reason), path_(path), kind_(kind),
      errno_(error) {}

FileOpenError::FileOpenError(const std::string& path, int error)
    : FileOpenError(path, OpenKindOf(error), error, SystemErrorText(error)) {}

FileOpenError FileOpenError::NotRegular(const std::string& path) {
    return FileOpenError(path, OpenErrorKind::NotRegular, 0, kNotRegularText);
}

// A line of 0 means no line is known; offset and line are kept as fields besides the text.
FileReadError::FileReadError(const std::string& path, ReadErrorKind kind, std::optional<std::uint64_t> offset, int error,
                             std::uint64_t line, const std::string& reason)
    : std::runtime_error(ReadMessage(path, offset, reason)), path_(path), kind_(kind), offset_(offset),
      errno_(error), line_(line) {}

FileReadError::FileReadError(const std::string& path, std::uint64_t offset, int error)
    : FileReadError(path, ReadErrorKind::ReadFailed, offset, error, 0, SystemErrorText(error)) {}

FileReadError FileReadError::SizeFailed(const std::string& path, int error) {
    return FileReadError(path, ReadErrorKind::SizeFailed, std::nullopt, error, 0, SystemErrorText(error));
}

FileReadError FileReadError::Shrank(const std::string& path, std::uint64_t offset) {
    return FileReadError(path, ReadErrorKind::Shrank, offset, 0, 0, kShrankText);
}

FileReadError FileReadError::Changed(const std::string& path, std::uint64_t offset, std::uint64_t line) {
    std::string reason = kChangedText;
    if (line != 0) reason += " (line " + std::to_string(line) + ")";
    return FileReadError(path, ReadErrorKind::Changed, offset, 0, line, reason);
}

} // namespace vellomar
