// launcher.ini reader and the community-link rule.
#include "ini.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "constantes.hpp"
#include "texto.hpp"
#include "url.hpp"

namespace brasaforte {

namespace {

constexpr std::string_view marcaUtf8 = "\xEF\xBB\xBF";

struct fechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using arquivoC = std::unique_ptr<std::FILE, fechaArquivo>;

// std::FILE rather than a stream, because only ferror tells a read error from the end of the file.
arquivoC abrirLeitura(const std::filesystem::path& path) {
#ifdef _WIN32
  return arquivoC(_wfopen(path.c_str(), L"rb"));
#else
  return arquivoC(std::fopen(path.c_str(), "rb"));
#endif
}

// Applies one line (without its line feed and carriage return) to `resultado`.
void aplicarLinha(std::string_view linha, std::string& resultado) {
  linha = aparar(linha);
  if (linha.empty() || linha.front() == '#') return;
  const auto igual = linha.find('=');
  if (igual == std::string_view::npos) return;
  if (minusculasAscii(aparar(linha.substr(0, igual))) != "discord") return;
  const std::string_view valor = aparar(linha.substr(igual + 1));
  if (discordOk(valor)) resultado.assign(valor);
}

}  // namespace

std::string lerIni(const std::filesystem::path& path) {
  std::string resultado(discordPadrao);
  const arquivoC arquivo = abrirLeitura(path);
  if (!arquivo) return resultado;

  // A line is at most limiteLinhaIni bytes once its CR is dropped; the pending line may hold one byte
  // more (that CR) before it is known to be too long.
  std::string linha;
  char bloco[16 * 1024];
  // Returns false when the line is too long, which ends the reading.
  auto fecharLinha = [&]() {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.size() > limiteLinhaIni) return false;
    aplicarLinha(linha, resultado);
    linha.clear();
    return true;
  };
  bool primeiroBloco = true;
  for (;;) {
    const std::size_t lidos = std::fread(bloco, 1, sizeof bloco, arquivo.get());
    std::string_view resto(bloco, lidos);
    // Notepad and others save UTF-8 with a byte-order mark; it belongs to no line. fread fills the
    // whole block from a file unless the file ends first, so the mark cannot be split across blocks.
    if (primeiroBloco && resto.starts_with(marcaUtf8)) resto.remove_prefix(marcaUtf8.size());
    primeiroBloco = false;
    while (!resto.empty()) {
      const auto lf = resto.find('\n');
      linha.append(resto.substr(0, std::min(lf, resto.size())));
      if (linha.size() > limiteLinhaIni + 1) return resultado;
      if (lf == std::string_view::npos) break;
      if (!fecharLinha()) return resultado;
      resto.remove_prefix(lf + 1);
    }
    // A read error ends the reading; the unfinished line is not used.
    if (std::ferror(arquivo.get())) return resultado;
    if (lidos < sizeof bloco) break;
  }
  if (!linha.empty()) fecharLinha();
  return resultado;
}

bool discordOk(std::string_view texto) {
  const auto partes = partesDaUrl(aparar(texto));
  if (!partes || partes->esquema != "https" || partes->temUsuario) return false;
  const std::string host = minusculasAscii(partes->host);
  return std::ranges::find(hostsDiscord, host) != std::ranges::end(hostsDiscord);
}

std::string linkNormalizado(std::string_view texto) {
  std::string link(aparar(texto));
  const auto doisPontos = link.find(':');
  if (doisPontos == std::string::npos) return link;
  return minusculasAscii(std::string_view(link).substr(0, doisPontos)) + link.substr(doisPontos);
}

}  // namespace brasaforte
