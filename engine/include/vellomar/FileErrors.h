#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellomar {

// The system's description of an errno value, with every trailing control
// character, line break, blank and full stop removed, ready to be embedded in
// a sentence of our own.
std::string SystemErrorText(int errnum);

// Why a file could not be opened, in terms a program reading our output can
// act on.
enum class OpenErrorKind : std::uint8_t {
    NotFound,    // no such file, or a folder on the way is none (ENOENT, ENOTDIR)
    Permission,  // not allowed to read it (EACCES, EPERM)
    IsDirectory, // a folder
    NotRegular,  // neither a regular file nor a block device: a FIFO, socket, character device
    BadName,     // the path cannot name a file: a NUL in it, or too long (EINVAL, ENAMETOOLONG)
    OpenFailed,  // any other system error
};

// What went wrong reading a file that did open.
enum class ReadErrorKind : std::uint8_t {
    ReadFailed, // the system refused a read
    SizeFailed, // the system could not tell the file's size
    Shrank,     // the file ended before the range did
    Changed,    // an image's text changed after the image was opened
};

// A stable lowercase-hyphenated name for each kind ("not-found",
// "read-failed"...), for machine-readable output; no two kinds of the
// engine's errors share a name.
std::string_view KindName(OpenErrorKind kind);
std::string_view KindName(ReadErrorKind kind);

// A file could not be opened: "Cannot open file "<path>". <reason>", the
// reason being the system's text for the error number, or for a file of
// the wrong type "Not a regular file or block device". Here and below, a
// path holding a control character stands shell-quoted in place of
// "<path>" (QuotedMessageName).
class FileOpenError : public std::runtime_error {
public:
    // The system refused the file with `error` (an errno value); the kind
    // follows from it. A folder is refused as EISDIR.
    FileOpenError(const std::string& path, int error);
    // A file that is neither a regular file nor a block device.
    static FileOpenError NotRegular(const std::string& path);

    const std::string& Path() const { return path_; }
    OpenErrorKind Kind() const { return kind_; }
    // The errno value the reason comes from, or 0 when none does.
    int Errno() const { return errno_; }

private:
    FileOpenError(const std::string& path, OpenErrorKind kind, int error, const std::string& reason);

    std::string path_;
    OpenErrorKind kind_;
    int errno_;
};

// A file that opened could not be read as the range needed:
//   Cannot read file "<path>" at offset <hex>. <reason>   (a read)
//   Cannot read file "<path>". <reason>                   (its size)
class FileReadError : public std::runtime_error {
public:
    // A read at `offset` the system refused with `error` (an errno value).
    FileReadError(const std::string& path, std::uint64_t offset, int error);
    // The system could not tell the file's size; no offset.
    static FileReadError SizeFailed(const std::string& path, int error);
    // The file ended at `offset`, before the range did.
    static FileReadError Shrank(const std::string& path, std::uint64_t offset);
    // An image's text no longer holds what it held at the open; found at
    // image address `offset`, on text line `line` (0 when the text's size
    // showed it).
    static FileReadError Changed(const std::string& path, std::uint64_t offset, std::uint64_t line = 0);

    const std::string& Path() const { return path_; }
    ReadErrorKind Kind() const { return kind_; }
    // The errno value the reason comes from, or 0 when none does.
    int Errno() const { return errno_; }
    // Whether the error is tied to an offset; only a failed size is not.
    bool HasOffset() const { return offset_.has_value(); }
    // Where the failed read began (0 without an offset); of several failures
    // the lowest is the one a reader going front to back would have met.
    std::uint64_t Offset() const { return offset_.value_or(0); }
    // For a changed text, the line where the change showed, or 0.
    std::uint64_t Line() const { return line_; }

private:
    FileReadError(const std::string& path, ReadErrorKind kind, std::optional<std::uint64_t> offset, int error,
                  std::uint64_t line, const std::string& reason);

    std::string path_;
    ReadErrorKind kind_;
    std::optional<std::uint64_t> offset_;
    int errno_;
    std::uint64_t line_;
};

} // namespace vellomar
