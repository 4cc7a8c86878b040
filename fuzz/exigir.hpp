// A property that a fuzz target checks: when it fails, the message goes to stderr and the process
// aborts, so libFuzzer keeps the input as a crash reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brasaforte::fuzz {

inline void exigir(bool ok, std::string_view propriedade) {
  if (ok) return;
  std::fprintf(stderr, "propriedade violada: %.*s\n", static_cast<int>(propriedade.size()), propriedade.data());
  std::abort();
}

}  // namespace brasaforte::fuzz
