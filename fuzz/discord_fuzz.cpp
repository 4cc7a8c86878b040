// discordOk on arbitrary text: no crash, and properties that hold whatever the URL parser does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exigir.hpp"
#include "ini.hpp"
#include "texto.hpp"
#include "url.hpp"

namespace {

bool comecaSemCaixa(std::string_view s, std::string_view prefixo) {
  if (s.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != prefixo[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace brasaforte;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const bool ok = discordOk(texto);

  // Surrounding white space never changes the answer.
  fuzz::exigir(discordOk(" \t" + std::string(texto) + "\xE3\x80\x80\n") == ok, "discordOk depende de espaço em volta");
  if (!ok) return 0;

  // An accepted link is an https URL, after trimming, with one of the four hosts.
  const std::string_view aparado = aparar(texto);
  fuzz::exigir(comecaSemCaixa(aparado, "https:"), "discordOk aceitou um link que não começa por https:");
  const auto partes = partesDaUrl(aparado);
  fuzz::exigir(partes.has_value() && partes->esquema == "https" && !partes->temUsuario, "discordOk aceitou uma URL recusada");
  std::string host = partes->host;
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  fuzz::exigir(host == "discord.gg" || host == "discord.com" || host == "www.discord.gg" || host == "www.discord.com",
               "discordOk aceitou outro host");
  return 0;
}
