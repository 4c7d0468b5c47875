#pragma once

#include <string>
#include <string_view>

namespace vellomar {

// File names as messages show them. A name may hold any byte but NUL; one
// holding a control character (a line feed or carriage return that forges a
// line, an escape that starts a terminal sequence) would act on the terminal
// if printed raw, so such a name is shown quoted for the shell instead, as
// GNU coreutils shows names in its messages: 'a'$'\n''b'. Any other name is
// shown as it is.

// Whether the name holds a C0 control character, DEL, or a C1 control (the
// UTF-8 character, or a byte 80 to 9F outside any UTF-8 character).
bool HoldsControlCharacter(std::string_view name);

// The name in single quotes, each run of characters that are not printable
// (controls, bytes that form no UTF-8 character) as $'...' with \a \b \t \n
// \v \f \r or a three-digit octal escape per byte, each single quote as \'.
std::string ShellQuoted(std::string_view name);

// The name where a message shows it bare ("NAME: reason"): as it is, or
// ShellQuoted when it holds a control character.
std::string MessageName(std::string_view name);

// The name where a message sets it in double quotes ("Cannot open file
// "NAME""): so, or ShellQuoted when it holds a control character.
std::string QuotedMessageName(std::string_view name);

} // namespace vellomar
