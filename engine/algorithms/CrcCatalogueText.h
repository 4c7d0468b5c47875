#pragma once

#include <string_view>

namespace vellomar {

// The text of crc-catalogue.txt (beside this file) as built into the
// engine: one model a line in the form ParseCrcModel reads, then one alias
// a line (alias name="..." for="..."), with comment lines (#) and blank
// lines between.
std::string_view CrcCatalogueText();

} // namespace vellomar
