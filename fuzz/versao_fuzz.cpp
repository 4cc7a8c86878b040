// versaoMaior on three version texts taken from the input (separated by NUL bytes): irreflexive,
// asymmetric, transitive, and equal to a reference written here from the rules.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "exigir.hpp"
#include "versao.hpp"

namespace {

// One component: an optional sign and at least one digit, else 0; saturated to int64.
std::int64_t componente(std::string_view p) {
  const bool mais = p.starts_with('+');
  if (mais) p.remove_prefix(1);
  // std::from_chars rejects a leading plus, so one is dropped above; "", "+" and "++1" all count
  // as 0.
  if (p.empty() || p.starts_with('+')) return 0;
  const std::string_view digitos = p.starts_with('-') ? p.substr(1) : p;
  // from_chars would stop at the first bad byte and read "1x" as 1; checking every digit first
  // makes it 0.
  if (digitos.empty() || digitos.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  if (mais && p.starts_with('-')) return 0;  // "+-1" is not a number
  std::int64_t v = 0;
  const auto r = std::from_chars(p.data(), p.data() + p.size(), v);
  // On overflow from_chars leaves v untouched, so the sign picks the limit.
  if (r.ec == std::errc::result_out_of_range)
    return p.starts_with('-') ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return v;
}

// Absent components stay 0 and a fifth is ignored: "v1.2" and "1.2.0.0.9" both give {1, 2, 0, 0}.
std::array<std::int64_t, 4> componentes(std::string_view v) {
  if (v.starts_with('v')) v.remove_prefix(1);
  std::array<std::int64_t, 4> n{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto ponto = v.find('.');
    n[i] = componente(v.substr(0, ponto));
    // Without this stop, npos + 1 wraps to 0 and the last component would be read again: "1.2"
    // would become {1, 2, 2, 2}.
    if (ponto == std::string_view::npos) break;
    v = v.substr(ponto + 1);
  }
  return n;
}

bool referencia(std::string_view a, std::string_view b) {
  const auto x = componentes(a), y = componentes(b);
  // The leftmost difference decides, by number and not by text: 1.10 is above 1.9.
  for (std::size_t i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using brasaforte::versaoMaior;
  using brasaforte::fuzz::exigir;
  std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
  std::array<std::string_view, 3> v{};
  // With fewer than two NULs the remaining texts are empty, which the reference reads as 0.0.0.0.
  for (auto& p : v) {
    const auto nul = resto.find('\0');
    p = resto.substr(0, nul);
    resto = nul == std::string_view::npos ? std::string_view() : resto.substr(nul + 1);
  }
  const auto& [a, b, c] = v;

  for (const auto x : v) exigir(!versaoMaior(x, x), "versaoMaior(a, a)");
  const bool ab = versaoMaior(a, b), ba = versaoMaior(b, a), bc = versaoMaior(b, c), ac = versaoMaior(a, c);
  exigir(!(ab && ba), "versaoMaior(a, b) e versaoMaior(b, a)");
  exigir(ab == referencia(a, b), "versaoMaior(a, b) difere da referência");
  exigir(ba == referencia(b, a), "versaoMaior(b, a) difere da referência");
  exigir(bc == referencia(b, c), "versaoMaior(b, c) difere da referência");
  // An implication: ac must hold only when ab and bc both do, as with "3", "2", "1".
  exigir(!(ab && bc) || ac, "versaoMaior não é transitiva");
  return 0;
}
