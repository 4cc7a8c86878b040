// Whether a file is a program that can run on a given platform, judged from its first bytes: the check
// that keeps a release built for another system or processor from replacing the launcher.
#pragma once

#include <cstddef>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// How many bytes from the start of a file the checks below need (the headers they read lie within).
inline constexpr std::size_t bytesFormato = 64 * 1024;

// An ELF 64-bit little-endian x86-64 executable (a fixed-address one, or a position-independent one with
// a program interpreter; a shared library is not a program). The error is the Portuguese reason.
resultado<void> programaLinux(std::string_view inicio);

// A PE32+ x86-64 executable image (not a DLL) for the Windows GUI subsystem.
resultado<void> programaWindows(std::string_view inicio);

// The check for the platform this launcher was built for.
resultado<void> programaDaqui(std::string_view inicio);

}  // namespace brasaforte
