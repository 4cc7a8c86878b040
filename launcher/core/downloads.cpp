// The naming rules and the folder of a saved download (downloads.hpp). Touches nothing on disk but the
// two folders it compares.
#include "downloads.hpp"

#include <system_error>

#include "texto.hpp"

namespace brasaforte {

namespace {

// Characters that control the terminal or the text's direction and shape rather than show: C0, DEL,
// C1, the line and paragraph separators, and the invisible format characters (bidirectional marks,
// embeddings, overrides and isolates, zero-width ones, the byte-order mark, interlinear annotation).
bool invisivel(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x180e || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb);
}

// Where the extension starts, or npos: a last dot that is not the first byte, followed by a short run
// without white space; a ".tar.*" pair counts as one.
std::size_t inicioExtensao(std::string_view nome) {
  constexpr std::size_t maxima = 16;  // bytes, dot included
  const auto ponto = nome.rfind('.');
  if (ponto == std::string_view::npos || ponto == 0 || ponto + 1 == nome.size() || nome.size() - ponto > maxima)
    return std::string_view::npos;
  if (nome.substr(ponto).find_first_of(" \t") != std::string_view::npos) return std::string_view::npos;
  if (ponto >= 5 && minusculasAscii(nome.substr(ponto - 4, 4)) == ".tar") return ponto - 4;
  return ponto;
}

std::string semSeparadorFinal(const std::filesystem::path& p) {
  auto s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string nomeDownload(std::string_view sugerido) {
  const auto barra = sugerido.find_last_of("/\\");
  if (barra != std::string_view::npos) sugerido.remove_prefix(barra + 1);

  std::string nome;
  for (std::string_view resto = sugerido; !resto.empty();) {
    const auto c = primeiroCaractere(resto);
    if (!c.valido) nome += '_';
    else if (!invisivel(c.codigo)) nome.append(resto.substr(0, c.tamanho));
    resto.remove_prefix(c.tamanho);
  }

  // No dot first, also behind white space or another dot: ". .bashrc" → "bashrc".
  std::string_view v = aparar(nome);
  while (!v.empty() && v.front() == '.') v = aparar(v.substr(1));
  std::string saida(v);

  if (saida.size() > limiteNomeDownload) {
    const auto ext = inicioExtensao(saida);
    const std::string extensao = ext == std::string::npos ? std::string() : saida.substr(ext);
    std::size_t corte = limiteNomeDownload - extensao.size();
    while (corte > 0 && (static_cast<unsigned char>(saida[corte]) & 0xc0) == 0x80) --corte;  // a boundary
    saida = std::string(aparar(std::string_view(saida).substr(0, corte))) + extensao;
  }
  return saida.empty() ? "arquivo" : saida;
}

std::string nomeNumerado(std::string_view nome, int n) {
  const auto ext = inicioExtensao(nome);
  const auto base = nome.substr(0, ext), extensao = ext == std::string_view::npos ? std::string_view() : nome.substr(ext);
  return std::string(base) + " (" + std::to_string(n) + ")" + std::string(extensao);
}

resultado<std::filesystem::path> pastaDownloads(const std::filesystem::path& home,
                                                const std::filesystem::path& especial) {
  if (home.empty() || !home.is_absolute()) return falha("a pasta pessoal do jogador não é conhecida");
  // The desktop's setting names $HOME itself when the user turned the folder off: files would land
  // among the player's own settings, so Downloads below it is used instead.
  if (!especial.empty() && especial.is_absolute()) {
    std::error_code ec;
    const bool mesma = semSeparadorFinal(especial) == semSeparadorFinal(home) ||
                       std::filesystem::equivalent(especial, home, ec);
    if (!mesma) return especial;
  }
  return home / "Downloads";
}

}  // namespace brasaforte
