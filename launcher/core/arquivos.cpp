// The platform-independent part of arquivos.hpp: the error text of a failed file operation.
#include "arquivos.hpp"
#include "texto.hpp"

namespace brasaforte {

std::string erroArquivo(std::string_view acao, const std::filesystem::path& caminho, std::error_code ec) {
  std::string texto = "erro ao ";
  texto += acao;
  texto += ' ';
  texto += textoDoCaminho(caminho);
  texto += ": ";
  texto += descricaoErro(ec);
  return texto;
}

}  // namespace brasaforte
