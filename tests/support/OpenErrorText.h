#pragma once

#include "vellomar/FileErrors.h"
#include "vellomar/SourceFile.h"

#include <string>

namespace vellomar::testing {

// The open error's message for `path`, or "opened" when the open succeeds.
inline std::string OpenErrorText(const std::string& path) {
    try {
        OpenSourceFile(path);
    } catch (const FileOpenError& e) {
        return e.what();
    }
    return "opened";
}

} // namespace vellomar::testing
