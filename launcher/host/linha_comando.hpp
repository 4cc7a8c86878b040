// The Windows command line: one text that the child splits back into arguments by the standard rules
// (those of CommandLineToArgvW and the C runtime). Pure text work, checked on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brasaforte {

// One argument as it goes into a command line: in double quotes only when it holds a space or a tab (or
// is empty); each inner double quote escaped by a backslash, the backslashes before it doubled; inside
// quotes, the backslashes before the closing quote doubled too. Other backslashes stay as they are.
std::string citarArgumento(std::string_view argumento);

// The program and its arguments, each quoted, joined by spaces. The program's own name only takes
// quotes (the system reads it up to the next quote or space, without escapes).
std::string linhaDeComando(std::string_view programa, const std::vector<std::string>& argumentos);

}  // namespace brasaforte
