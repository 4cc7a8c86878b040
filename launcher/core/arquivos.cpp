// The platform-independent part of arquivos.hpp: error texts and the locked open.
#include "arquivos.hpp"

namespace brasaforte {

std::string erroArquivo(std::string_view acao, const std::filesystem::path& caminho, std::error_code ec) {
  std::string texto = "erro ao ";
  texto += acao;
  texto += ' ';
  texto += caminho.string();
  texto += ": ";
  texto += descricaoErro(ec);
  return texto;
}

resultado<arquivo> abrirTravado(const std::filesystem::path& p, bool criar) {
  // The job that held the lock may have deleted the file, or renamed it into the executable's place,
  // between our open and our lock: the handle then names a file that is no longer at `p`, and writing
  // through it would lose the download or overwrite the running executable. Open again; a few rounds
  // are plenty, since each one means another job has just finished.
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    auto a = criar ? arquivo::abrirOuCriar(p) : arquivo::abrirExistente(p);
    if (!a) return a;
    auto travado = a->travar();
    if (!travado) return falha(travado.error());
    if (!*travado) return falha(std::string(mensagemOcupado));
    if (a->aindaNoLugar()) return a;
  }
  return falha(std::string(mensagemOcupado));
}

}  // namespace brasaforte
