// The shared part of signed releases: the signed text, the key's and the signature's encodings, and
// the check. Pure functions; the ECDSA check is the backend's.
#include "assinatura.hpp"

namespace brasaforte {

namespace {

constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int valorBase64(char c) {
  const auto p = alfabeto.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

}  // namespace

resultado<chavePublica> lerChavePublica(std::string_view hex) {
  const auto invalida = falha("chave pública inválida: são " + std::string(formaChavePublica));
  if (hex.size() != 2 * tamanhoChavePublica) return invalida;
  chavePublica chave{};
  for (std::size_t i = 0; i < chave.size(); ++i) {
    const int a = valorHex(hex[2 * i]), b = valorHex(hex[2 * i + 1]);
    if (a < 0 || b < 0) return invalida;
    chave[i] = static_cast<unsigned char>(a * 16 + b);
  }
  if (chave[0] != 0x04) return invalida;  // only the uncompressed form: one key has one spelling
  return chave;
}

std::string textoAssinado(const versaoInfo& v) { return v.Versao + "\n" + v.URL + "\n" + v.SHA256; }

std::optional<std::vector<unsigned char>> decodificarBase64(std::string_view texto) {
  if (texto.size() % 4 != 0) return std::nullopt;
  std::size_t enchimento = 0;
  while (enchimento < 2 && enchimento < texto.size() && texto[texto.size() - 1 - enchimento] == '=') ++enchimento;
  std::vector<unsigned char> saida;
  saida.reserve(texto.size() / 4 * 3);
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    const bool ultimo = i + 4 == texto.size();
    const std::size_t validos = ultimo ? 4 - enchimento : 4;
    std::uint32_t bloco = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int v = 0;
      if (j < validos) {
        v = valorBase64(texto[i + j]);
        if (v < 0) return std::nullopt;  // a stray "=", space or other character
      }
      bloco = bloco << 6 | static_cast<std::uint32_t>(v);
    }
    // The bits that padding leaves over must be zero: one signature has one encoding.
    if ((enchimento == 2 && ultimo && (bloco & 0xFFFF) != 0) || (enchimento == 1 && ultimo && (bloco & 0xFF) != 0))
      return std::nullopt;
    saida.push_back(static_cast<unsigned char>(bloco >> 16));
    if (validos > 2) saida.push_back(static_cast<unsigned char>(bloco >> 8 & 0xFF));
    if (validos > 3) saida.push_back(static_cast<unsigned char>(bloco & 0xFF));
  }
  return saida;
}

std::string codificarBase64(std::span<const unsigned char> bytes) {
  std::string saida;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t bloco = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) bloco |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) bloco |= bytes[i + 2];
    for (std::size_t j = 0; j < 4; ++j) saida += j <= n ? alfabeto[bloco >> (18 - 6 * j) & 0x3F] : '=';
  }
  return saida;
}

resultado<void> conferirAssinatura(const versaoInfo& v, std::string_view chaveHex) {
  if (chaveHex.empty()) return {};
  auto chave = lerChavePublica(chaveHex);
  if (!chave) return falha("assinatura inválida");  // a build with a broken key installs nothing
  auto assinatura = decodificarBase64(v.Assinatura);
  if (!assinatura || assinatura->size() != tamanhoAssinatura || !p256Confere(*chave, textoAssinado(v), *assinatura))
    return falha("assinatura inválida");
  return {};
}

}  // namespace brasaforte
