// urlAtualizacaoOk with hostOficial, and hostOficial alone, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "constantes.hpp"
#include "exigir.hpp"
#include "versao.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace brasaforte;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const std::string www = "www." + std::string(dominioOficial);

  // hostOficial is exactly the two names.
  fuzz::exigir(hostOficial(texto) == (texto == dominioOficial || texto == www), "hostOficial difere da regra");

  // The predicate is asked at most once, with a lower-cased host, and has the last word.
  std::vector<std::string> vistos;
  const bool ok = urlAtualizacaoOk(texto, [&](std::string_view h) {
    vistos.emplace_back(h);
    return hostOficial(h);
  });
  fuzz::exigir(vistos.size() <= 1, "o predicado foi chamado mais de uma vez");
  for (const std::string& h : vistos)
    fuzz::exigir(h.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos, "host com maiúsculas");
  fuzz::exigir(ok == (!vistos.empty() && hostOficial(vistos.front())), "resposta não é a do predicado");

  // A predicate that accepts everything accepts exactly the https URLs; one that refuses, none.
  const bool qualquer = urlAtualizacaoOk(texto, [](std::string_view) { return true; });
  fuzz::exigir(qualquer == !vistos.empty(), "o predicado não é perguntado para toda URL https");
  fuzz::exigir(!urlAtualizacaoOk(texto, [](std::string_view) { return false; }), "aceitou contra o predicado");
  if (ok) {
    std::string inicio(texto.substr(0, 6));
    for (char& c : inicio)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    fuzz::exigir(inicio == "https:", "aceitou uma URL que não começa por https:");
    // Nothing that URL parsers read differently: "//" after the scheme, and an authority without "\\",
    // "%" or a second "@"; no byte outside printable ASCII anywhere.
    fuzz::exigir(texto.substr(6, 2) == "//", "aceitou uma URL sem // depois do esquema");
    auto autoridade = texto.size() >= 8 ? texto.substr(8) : std::string_view();
    autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
    fuzz::exigir(autoridade.find_first_of("\\%") == std::string_view::npos, "aceitou \\ ou % na autoridade");
    const auto arroba = autoridade.find('@');
    fuzz::exigir(arroba == std::string_view::npos || autoridade.find('@', arroba + 1) == std::string_view::npos,
                 "aceitou dois @ na autoridade");
    for (unsigned char c : texto) fuzz::exigir(c > 0x20 && c < 0x7f, "aceitou um byte fora do ASCII visível");
  }
  return 0;
}
