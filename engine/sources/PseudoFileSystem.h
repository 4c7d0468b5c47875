#pragma once

// The kernel's pseudo-file systems (Linux): their files are made as they are
// read, and the size they report (0, or a page) says nothing of what a read
// gives. POSIX files only; Windows has none.

#include <sys/vfs.h>

namespace vellomar {

// Whether a file system type, as statfs gives it, is one of the kernel's
// pseudo-file systems.
inline bool IsPseudoFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
    case 0x9fa0:     // procfs
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x62656570: // configfs
        return true;
    default: return false;
    }
}

// Whether the open file `fd` lies on one of them.
inline bool OnPseudoFileSystem(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && IsPseudoFileSystem(static_cast<long>(info.f_type));
}

// Whether the file or folder `path` (its links followed) lies on one.
inline bool OnPseudoFileSystem(const char* path) {
    struct statfs info {};
    return ::statfs(path, &info) == 0 && IsPseudoFileSystem(static_cast<long>(info.f_type));
}

} // namespace vellomar
