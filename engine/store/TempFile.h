#pragma once

// The patched copy's temporary file: made in the destination's folder (so
// the final rename stays on one file system and is atomic), written through
// a sink, flushed, and either renamed over the destination or removed.

#include "sources/FileDescriptor.h"
#include "vellomar/StoreValue.h"

#include <cstdint>
#include <string>

namespace vellomar {

// The file a rename must replace: through any symbolic links, so that a
// link to the image keeps pointing at it and the image is what changes.
// `destination` itself when it does not exist yet.
std::string ResolvedDestination(const std::string& destination);
// The folder a destination lies in: what comes before its last separator,
// "." for a bare name.
std::string FolderOf(const std::string& destination);
// The bytes a new file in `folder` may still take before its disk is full
// (for root, the blocks kept back for it included); UINT64_MAX when the
// system cannot tell.
std::uint64_t FreeBytes(const std::string& folder);
// The input opened for reading, as the descriptor the patching copies
// from; FileOpenError when it cannot be.
FileDescriptor OpenForCopy(const std::string& path);

class TempFile {
public:
    // Creates ".<name>.XXXXXX" beside `destination` (the file to replace,
    // its links resolved); StoreError when the folder does not exist or
    // takes no new file. Messages name `shown`, the destination as given.
    TempFile(std::string destination, std::string shown);
    ~TempFile(); // removes the file unless it was renamed into place
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

    // A sink appending to the file; write failures name the destination.
    std::unique_ptr<ByteSink> Sink() const;
    // Gives the file the mode (and, where allowed, the owner) of the file it
    // will replace, or, when there is none, what a new file would get.
    void TakeModeOf(const std::string& replaced);
    // Writes the file's data to the disk and closes it.
    void FlushAndClose();
    // Renames the file over the destination and flushes the folder, so the
    // rename itself survives a crash. A destination that has become
    // something other than a regular file since it was checked is refused.
    void RenameIntoPlace();

private:
    std::string destination_;
    std::string shown_;
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
    // Where a signal that ends the process finds the file to remove it
    // (POSIX only: on Windows, Ctrl-C can still leave the file).
    int slot_ = -1;
    bool guarded_ = false;
};

} // namespace vellomar
