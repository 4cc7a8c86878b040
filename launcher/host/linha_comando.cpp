// Command-line quoting (linha_comando.hpp).
#include "linha_comando.hpp"

namespace brasaforte {

std::string citarArgumento(std::string_view a) {
  // An empty argument needs its quotes too, or it would vanish from the line.
  const bool aspas = a.empty() || a.find_first_of(" \t") != std::string_view::npos;
  std::string s = aspas ? "\"" : "";
  std::size_t barras = 0;
  for (char c : a) {
    if (c == '\\') {
      ++barras;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
    s.append(c == '"' ? 2 * barras + 1 : barras, '\\');
    barras = 0;
    s += c;
  }
  s.append(aspas ? 2 * barras : barras, '\\');  // doubled only before the closing quote
  if (aspas) s += '"';
  return s;
}

std::string linhaDeComando(std::string_view programa, const std::vector<std::string>& argumentos) {
  std::string linha = "\"" + std::string(programa) + "\"";
  for (const auto& a : argumentos) {
    linha += ' ';
    linha += citarArgumento(a);
  }
  return linha;
}

}  // namespace brasaforte
