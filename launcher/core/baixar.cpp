// The verified download of the self-update: one GET streamed into a file and into SHA-256 in one pass.
// Touches only the file at `path` (created, truncated, deleted when the download fails its checks).
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "arquivos.hpp"
#include "atualizacao.hpp"
#include "constantes.hpp"

namespace brasaforte {

namespace {

// Pieces from the HTTP layer are small (a TLS record or so); gathering them saves system calls.
constexpr std::size_t tamanhoBuffer = std::size_t{1} << 20;  // bytes per write
constexpr std::int64_t limiteLeitura = limiteDownload + 1;     // one more byte shows the body is too large

struct liberaMd {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using contextoMd = std::unique_ptr<EVP_MD_CTX, liberaMd>;

std::string hexadecimal(const unsigned char* bytes, unsigned n) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (unsigned i = 0; i < n; ++i) {
    s += digitos[bytes[i] >> 4];
    s += digitos[bytes[i] & 0xf];
  }
  return s;
}

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool igualSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

// One download in progress. Its callbacks run on the HTTP transfer thread; `get` returns only after the
// last one, so the caller reads the state afterwards without further synchronisation.
class copia {
 public:
  explicit copia(const std::filesystem::path& destino) : destino_(destino) {}

  // Opens the file only for a final 200: any other status leaves it untouched.
  bool inicio(long status) {
    if (status != 200) return false;
    auto modo = modoDoExecutavel();
    if (!modo) return parar(modo.error());
    auto a = abrirTravado(destino_, true);
    if (!a) return parar(a.error());  // nothing was written: nothing to delete
    arquivo_ = std::move(*a);
    if (auto t = arquivo_.truncar(); !t) return parar(t.error());
    if (auto m = arquivo_.definirModo(*modo); !m) return parar(m.error());
    sha_.reset(EVP_MD_CTX_new());
    if (!sha_ || EVP_DigestInit_ex(sha_.get(), EVP_sha256(), nullptr) != 1)
      return parar("erro ao iniciar o cálculo do SHA-256");
    buffer_.reserve(tamanhoBuffer);
    return true;
  }

  bool dados(std::string_view pedaco) {
    if (copiados_ + static_cast<std::int64_t>(pedaco.size()) > limiteDownload) {
      // Past the limit the bytes are neither written nor hashed: the download is refused anyway.
      copiados_ = limiteLeitura;
      return false;
    }
    copiados_ += static_cast<std::int64_t>(pedaco.size());
    if (EVP_DigestUpdate(sha_.get(), pedaco.data(), pedaco.size()) != 1)
      return parar("erro ao calcular o SHA-256");
    if (buffer_.size() + pedaco.size() > tamanhoBuffer && !descarregar()) return false;
    if (pedaco.size() >= tamanhoBuffer) {  // a large piece goes straight to the file
      if (auto e = arquivo_.escrever(pedaco); !e) return parar(e.error());
    } else {
      buffer_.insert(buffer_.end(), pedaco.begin(), pedaco.end());
    }
    return true;
  }

  // Writes what is still buffered; false after a write error.
  bool descarregar() {
    if (!erro_ && arquivo_.aberto() && !buffer_.empty()) {
      if (auto e = arquivo_.escrever({buffer_.data(), buffer_.size()}); !e) return parar(e.error());
    }
    buffer_.clear();
    return !erro_;
  }

  std::string digest() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_DigestFinal_ex(sha_.get(), md, &n) != 1) return {};
    return hexadecimal(md, n);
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
  arquivo arquivo_;
  contextoMd sha_;
  std::vector<char> buffer_;
  std::int64_t copiados_ = 0;
  std::optional<std::string> erro_;
};

}  // namespace

resultado<void> baixarVerificado(const clienteHttp& cliente, std::string_view url, std::string_view digest,
                                 const std::filesystem::path& path) {
  const clienteHttp longo = cliente.comLimite(std::chrono::duration_cast<std::chrono::milliseconds>(limiteCopia));
  copia c(path);
  receptor r;
  r.inicio = [&c](long status) { return c.inicio(status); };
  r.dados = [&c](std::string_view pedaco) { return c.dados(pedaco); };
  const auto status = longo.get(url, r);

  if (!c.abriu()) {
    // Nothing was created or truncated: a transport failure, another status, or a file that could not
    // be opened or locked.
    if (c.erro()) return falha(*c.erro());  // a final 200, but the file could not be opened or locked
    if (!status) return falha(status.error());
    if (*status != 200) return falha("HTTP " + std::to_string(*status));
    return falha("resposta sem corpo");  // unreachable with a conforming HTTP layer
  }

  c.descarregar();
  std::optional<std::string> erro = c.erro();
  if (!erro && !status) erro = status.error();  // network error or time limit during the body
  if (!erro && c.grandeDemais()) erro = "arquivo grande demais";
  if (!erro && !igualSemCaixa(c.digest(), digest)) erro = "SHA-256 não confere: download descartado";

  if (erro) {
    (void)apagar(path);  // still locked: no other job can have taken the name meanwhile
    return falha(*erro);
  }
  if (auto f = c.destino().fechar(); !f) {
    // Deferred write errors surface at close. The lock went with the descriptor: take it again before
    // deleting, so as not to delete a file another job has just started.
    if (auto a = abrirTravado(path, false)) (void)apagar(path);
    return falha(f.error());
  }
  return {};
}

}  // namespace brasaforte
