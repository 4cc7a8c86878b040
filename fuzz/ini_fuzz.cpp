// lerIni on arbitrary file contents, against a reference of the line rules written here.
// The bytes go to an anonymous in-memory file (memfd), read through /proc/self/fd: nothing touches
// the disk, and lerIni reads a real file exactly as at start-up.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "constantes.hpp"
#include "exigir.hpp"
#include "ini.hpp"
#include "texto.hpp"

namespace {

using namespace brasaforte;

// The rules, line by line: LF ends a line, one CR before it is dropped, a line longer than
// limiteLinhaIni ends the reading, the last line needs no LF; the last acceptable "discord" wins. One
// UTF-8 byte-order mark at the very start is not part of the first line.
std::string referencia(std::string_view bytes) {
  std::string resultado(discordPadrao);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    std::string_view linha = bytes.substr(0, lf);
    bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
    if (linha.ends_with('\r')) linha.remove_suffix(1);
    if (linha.size() > limiteLinhaIni) break;
    linha = aparar(linha);
    if (linha.empty() || linha.starts_with('#')) continue;
    const auto igual = linha.find('=');
    if (igual == std::string_view::npos) continue;
    std::string chave(aparar(linha.substr(0, igual)));
    for (char& c : chave)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (chave != "discord") continue;
    const std::string_view valor = aparar(linha.substr(igual + 1));
    if (discordOk(valor)) resultado = valor;
  }
  return resultado;
}

// The fuzz input, with one escape so that short inputs reach the 64 KiB line limit: FE k c stands
// for k * 512 copies of byte c (k = 128 is exactly limiteLinhaIni), FE 00 for FE itself.
std::string expandir(std::string_view in) {
  std::string s;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\xFE' || i + 1 >= in.size()) {
      s.push_back(in[i]);
    } else if (in[i + 1] == 0) {
      s.push_back('\xFE');
      ++i;
    } else if (i + 2 < in.size()) {
      s.append(static_cast<unsigned char>(in[i + 1]) * std::size_t{512}, in[i + 2]);
      i += 2;
    } else {
      s.append(in.substr(i));
      break;
    }
  }
  return s;
}

struct arquivoMemoria {
  int fd = memfd_create("launcher.ini", MFD_CLOEXEC);
  ~arquivoMemoria() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const arquivoMemoria arquivo;
  static const std::string caminho = "/proc/self/fd/" + std::to_string(arquivo.fd);
  fuzz::exigir(arquivo.fd >= 0, "memfd_create");
  const std::string bytes = expandir({reinterpret_cast<const char*>(dados), tamanho});

  fuzz::exigir(ftruncate(arquivo.fd, 0) == 0, "ftruncate");
  for (std::size_t feito = 0; feito < bytes.size();) {
    const ssize_t n = pwrite(arquivo.fd, bytes.data() + feito, bytes.size() - feito, static_cast<off_t>(feito));
    fuzz::exigir(n > 0, "pwrite");
    feito += static_cast<std::size_t>(n);
  }

  const std::string lido = lerIni(caminho);
  fuzz::exigir(lido == referencia(bytes), "lerIni difere da referência das regras de linha");
  fuzz::exigir(discordOk(lido), "lerIni devolveu um link que discordOk recusa");
  return 0;
}
