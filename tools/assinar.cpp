// brasaforte-assinar: the publisher's signing tool for launcher releases.
//   brasaforte-assinar chaves DIR
//       makes an Ed25519 key pair: DIR/chave-privada.pem (mode 0600, never overwritten) and prints the
//       public key as BRASAFORTE_CHAVE_ATUALIZACAO takes it (64 hex digits).
//   brasaforte-assinar manifesto --chave FILE --versao V --url URL EXECUTABLE
//       prints the complete versao.json for EXECUTABLE: version, URL, digest and signature.
// Touches only DIR/chave-privada.pem (created) and the files it reads. The private key is never
// printed or written anywhere else.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assinatura.hpp"
#include "documentos.hpp"
#include "resultado.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

struct liberaChave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct liberaContexto {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct liberaBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
using chavePrivada = std::unique_ptr<EVP_PKEY, liberaChave>;

constexpr const char* nomeArquivoChave = "chave-privada.pem";

int uso() {
  std::fputs("uso: brasaforte-assinar chaves DIR\n"
             "     brasaforte-assinar manifesto --chave ARQUIVO --versao V --url URL EXECUTAVEL\n",
             stderr);
  return 2;
}

resultado<std::string> publicaHex(EVP_PKEY* k) {
  chavePublica pub{};
  std::size_t n = pub.size();
  if (EVP_PKEY_get_raw_public_key(k, pub.data(), &n) != 1 || n != pub.size()) return falha("erro ao ler a chave pública");
  return hexadecimal(pub.data(), pub.size());
}

resultado<void> chaves(const fs::path& pasta) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) return falha("erro ao criar " + pasta.string() + ": " + ec.message());
  chavePrivada k;
  {
    std::unique_ptr<EVP_PKEY_CTX, liberaContexto> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* bruta = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &bruta) != 1)
      return falha("erro ao gerar a chave");
    k.reset(bruta);
  }
  auto pub = publicaHex(k.get());
  if (!pub) return falha(pub.error());
  // Created afresh with its final mode: an existing key (perhaps the one releases are signed with) is
  // never replaced, and no other user can read the file at any moment.
  const auto arquivo = pasta / nomeArquivoChave;
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return falha("erro ao criar " + arquivo.string() + ": " + std::strerror(errno));
  std::unique_ptr<BIO, liberaBio> bio(BIO_new_fd(fd, BIO_CLOSE));
  if (!bio) {
    ::close(fd);
    (void)::unlink(arquivo.c_str());
    return falha("erro ao gravar " + arquivo.string());
  }
  const bool gravou = PEM_write_bio_PrivateKey(bio.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                      BIO_flush(bio.get()) == 1 && ::fsync(fd) == 0;
  bio.reset();
  if (!gravou) {
    (void)::unlink(arquivo.c_str());
    return falha("erro ao gravar " + arquivo.string());
  }
  std::printf("%s\n", pub->c_str());
  return {};
}

resultado<chavePrivada> lerChave(const fs::path& arquivo) {
  struct stat st{};
  if (::stat(arquivo.c_str(), &st) != 0) return falha("erro ao abrir " + arquivo.string() + ": " + std::strerror(errno));
  if ((st.st_mode & 077) != 0) return falha(arquivo.string() + ": a chave privada pode ser lida por outros usuários (chmod 600)");
  std::unique_ptr<BIO, liberaBio> bio(BIO_new_file(arquivo.c_str(), "r"));
  if (!bio) return falha("erro ao abrir " + arquivo.string());
  chavePrivada k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!k || EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519) return falha(arquivo.string() + ": não é uma chave privada Ed25519");
  return k;
}

resultado<std::string> assinar(EVP_PKEY* k, std::string_view mensagem) {
  std::unique_ptr<EVP_MD_CTX, liberaContexto> ctx(EVP_MD_CTX_new());
  std::vector<unsigned char> sig(tamanhoAssinatura);
  std::size_t n = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &n, reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size()) != 1 ||
      n != tamanhoAssinatura)
    return falha("erro ao assinar");
  return codificarBase64(sig);
}

resultado<std::string> manifesto(const fs::path& arquivoChave, std::string versao, std::string url, const fs::path& exe) {
  if (versao.empty() || url.empty()) return falha("--versao e --url não podem ser vazios");
  auto k = lerChave(arquivoChave);
  if (!k) return falha(k.error());
  auto digest = sha256Arquivo(exe);
  if (!digest) return falha(digest.error());
  const versaoInfo v{std::move(versao), std::move(url), *digest, {}};
  auto assinatura = assinar(k->get(), textoAssinado(v));
  if (!assinatura) return falha(assinatura.error());
  // The launcher reads back exactly these texts; checking here catches a key that does not sign.
  auto pub = publicaHex(k->get());
  if (!pub) return falha(pub.error());
  versaoInfo lido = v;
  lido.Assinatura = *assinatura;
  if (auto c = conferirAssinatura(lido, *pub); !c) return falha(c.error());
  nlohmann::ordered_json j{{"versao", v.Versao}, {"url", v.URL}, {"sha256", v.SHA256}, {"assinatura", *assinatura}};
  try {
    return j.dump(2) + "\n";
  } catch (const nlohmann::json::exception&) {
    return falha("--versao e --url precisam ser UTF-8 válido");
  }
}

int principal(std::vector<std::string_view> a) {
  if (a.size() == 2 && a[0] == "chaves") {
    if (auto r = chaves(fs::path(a[1])); !r) {
      std::fprintf(stderr, "brasaforte-assinar: %s\n", r.error().c_str());
      return 1;
    }
    return 0;
  }
  if (a.empty() || a[0] != "manifesto") return uso();
  std::optional<std::string> chave, versao, url, exe;
  for (std::size_t i = 1; i < a.size(); ++i) {
    auto valor = [&](std::optional<std::string>& alvo) {
      if (i + 1 >= a.size() || alvo) return false;
      alvo = std::string(a[++i]);
      return true;
    };
    bool ok = true;
    if (a[i] == "--chave") ok = valor(chave);
    else if (a[i] == "--versao") ok = valor(versao);
    else if (a[i] == "--url") ok = valor(url);
    else if (!a[i].starts_with("--") && !exe) exe = std::string(a[i]);
    else ok = false;
    if (!ok) return uso();
  }
  if (!chave || !versao || !url || !exe) return uso();
  auto m = manifesto(*chave, *versao, *url, *exe);
  if (!m) {
    std::fprintf(stderr, "brasaforte-assinar: %s\n", m.error().c_str());
    return 1;
  }
  std::fputs(m->c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace brasaforte

int main(int argc, char** argv) {
  std::vector<std::string_view> a(argv + 1, argv + argc);
  try {
    return brasaforte::principal(std::move(a));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brasaforte-assinar: %s\n", e.what());
    return 1;
  }
}
