// The verified download of the self-update: one GET streamed into a file and into SHA-256 in one pass.
// Touches only the file at `path` (created afresh, deleted when the download fails its checks).
#include <memory>
#include <optional>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"
#include "gravacao.hpp"
#include "texto.hpp"

namespace brasaforte {

namespace {

constexpr std::int64_t limiteLeitura = limiteDownload + 1;  // one more byte shows the body is too large

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool igualSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

// One download in progress. Its callbacks run on the HTTP transfer thread, which every request of the
// process shares: they only count and hand the bytes on, and the hashing and the writes happen on the
// gravadorSha's thread. `get` returns only after the last callback, so the caller reads this state
// afterwards without further synchronisation.
class copia {
 public:
  explicit copia(const std::filesystem::path& destino) : destino_(destino) {}

  // Opens the file only for a final 200: any other status leaves it untouched.
  bool inicio(long status) {
    if (status != 200) return false;
    auto modo = modoDoExecutavel();
    if (!modo) return parar(modo.error());
    auto a = criarTravado(destino_);
    if (!a) return parar(a.error());  // nothing was written: nothing to delete
    arquivo_ = std::move(*a);
    if (auto m = arquivo_.definirModo(*modo); !m) return parar(m.error());
    // The writer tells the transfer thread when a block is free, so a paused download resumes at once.
    auto g = gravadorSha::iniciar(arquivo_, [] { acordarTransferencias(); });
    if (!g) return parar(g.error());
    gravador_ = std::move(*g);
    return true;
  }

  // While the disk is behind, the transfer pauses instead of holding the shared transfer thread.
  bool cabe(std::size_t tamanho) { return !gravador_ || gravador_->cabe(tamanho); }

  bool dados(std::string_view pedaco) {
    if (copiados_ + static_cast<std::int64_t>(pedaco.size()) > limiteDownload) {
      // Past the limit the bytes are neither written nor hashed: the download is refused anyway.
      copiados_ = limiteLeitura;
      return false;
    }
    copiados_ += static_cast<std::int64_t>(pedaco.size());
    return gravador_->acrescentar(pedaco);  // false after a write error, which concluir() reports
  }

  // Ends the writing: the digest, or the first error of opening or writing the file.
  resultado<std::string> concluir() {
    auto g = std::move(gravador_);  // its thread has ended when this returns
    if (erro_) return falha(*erro_);
    if (!g) return falha("erro ao gravar " + textoDoCaminho(destino_));
    return g->concluir();
  }

  bool abriu() const { return arquivo_.aberto(); }
  bool grandeDemais() const { return copiados_ > limiteDownload; }
  const std::optional<std::string>& erro() const { return erro_; }
  arquivo& destino() { return arquivo_; }

 private:
  bool parar(std::string texto) {
    if (!erro_) erro_ = std::move(texto);
    return false;
  }

  const std::filesystem::path& destino_;
  arquivo arquivo_;                        // declared before gravador_: it must outlive the writer
  std::unique_ptr<gravadorSha> gravador_;
  std::int64_t copiados_ = 0;
  std::optional<std::string> erro_;
};

}  // namespace

resultado<arquivo> baixarVerificado(const clienteHttp& cliente, std::string_view url, std::string_view digest,
                                    const std::filesystem::path& path) {
  const clienteHttp longo = cliente.comLimite(std::chrono::duration_cast<std::chrono::milliseconds>(limiteCopia));
  copia c(path);
  receptor r;
  r.inicio = [&c](long status) { return c.inicio(status); };
  r.dados = [&c](std::string_view pedaco) { return c.dados(pedaco); };
  r.cabe = [&c](std::size_t tamanho) { return c.cabe(tamanho); };
  const auto status = longo.get(url, r);

  if (!c.abriu()) {
    // Nothing was created: a transport failure, another status, or a file that could not
    // be opened or locked.
    if (c.erro()) return falha(*c.erro());  // a final 200, but the file could not be opened or locked
    if (!status) return falha(status.error());
    if (*status != 200) return falha("HTTP " + std::to_string(*status));
    return falha("resposta sem corpo");  // unreachable with a conforming HTTP layer
  }

  auto calculado = c.concluir();  // every byte received is in the file (or writing failed)
  std::optional<std::string> erro;
  if (!calculado) erro = calculado.error();
  else if (!status) erro = status.error();  // network error or time limit during the body
  else if (c.grandeDemais()) erro = "arquivo grande demais";
  else if (!igualSemCaixa(*calculado, digest)) erro = "SHA-256 não confere: download descartado";

  // Still locked, so no other job can have taken the name meanwhile; but only our own file is deleted.
  auto descartar = [&](std::string texto) -> resultado<arquivo> {
    if (c.destino().aindaNoLugar()) (void)apagar(path);
    return falha(std::move(texto));
  };
  if (erro) return descartar(*erro);
  // Deferred write errors surface here, while the file is still ours and locked.
  if (auto s = c.destino().sincronizar(); !s) return descartar(s.error());
  return std::move(c.destino());
}

}  // namespace brasaforte
