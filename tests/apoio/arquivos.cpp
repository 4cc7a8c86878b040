// The readers and writers of arquivos.hpp.
#include "arquivos.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace brasaforte::teste {

// Writes or reads a file whole in binary mode, so line endings pass unchanged; neither function
// throws for a file it cannot open.
void escreverArquivo(const std::filesystem::path& p, std::string_view conteudo, unsigned modo) {
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  }
  // The block above has closed the stream, so the content is written out before the mode can turn
  // read-only.
  std::error_code e;
  std::filesystem::permissions(p, static_cast<std::filesystem::perms>(modo), e);
}

std::string lerArquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace brasaforte::teste
