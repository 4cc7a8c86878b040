// The platform-independent part of sha256.hpp: hex digits and the digest of a file.
#include <fstream>
#include <vector>

#include "sha256.hpp"
#include "texto.hpp"

namespace brasaforte {

std::string hexadecimal(const unsigned char* md, std::size_t n) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // High four bits first: byte 0x3f gives "3f". Unsigned bytes keep both indexes within 0 to 15.
    hex += digitos[md[i] >> 4];
    hex += digitos[md[i] & 0xf];
  }
  return hex;
}

resultado<std::string> sha256Arquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return falha("erro ao abrir " + textoDoCaminho(p));
  auto h = sha256::iniciar();
  if (!h) return falha(h.error());
  std::vector<char> buffer(std::size_t{1} << 20);
  while (f) {
    f.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The final short read fails the stream yet still delivers bytes, so gcount, not the stream
    // state, decides what is hashed.
    if (f.gcount() > 0 && !h->acrescentar({buffer.data(), static_cast<std::size_t>(f.gcount())}))
      return falha("erro ao calcular o SHA-256");
  }
  // A read error also ends the loop; without this check the digest of a partial file would be
  // returned as the whole file's.
  if (!f.eof()) return falha("erro ao ler " + textoDoCaminho(p));
  return h->concluir();
}

}  // namespace brasaforte
