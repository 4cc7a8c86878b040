// brasaforte-assinar: the publisher's signing tool for launcher releases (ECDSA P-256 over SHA-256).
//   brasaforte-assinar chaves DIR
//       makes a key pair: DIR/chave-privada.pem (mode 0600, never replaced) and prints the public key as
//       BRASAFORTE_CHAVE_ATUALIZACAO takes it (the uncompressed point, 130 hex digits).
//   brasaforte-assinar chave-publica ARQUIVO
//       prints the public key of a private key file made by `chaves`, in the same form.
//   brasaforte-assinar manifesto --chave ARQUIVO --versao V --url URL [--plataforma windows|linux] EXECUTAVEL
//       prints the complete versao.json for EXECUTAVEL: version, URL, digest and signature. It signs only
//       what players' launchers would install and could use (the checker's rules, lancamento.hpp): a URL
//       on the official host, a version the launcher reads, a program for the platform (by default the
//       one whose format EXECUTAVEL has), a product build (not a test build), carrying that version.
//       --compilacao-de-teste lets a test or demo build through (for the stand-in site: make run and the
//       tests sign such builds with the demo key); the checker still refuses what it signs.
// Touches only DIR/chave-privada.pem (created) and the files it reads. The private key is never
// printed or written anywhere else. Every message is Portuguese: operators read them.
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <new>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arquivos.hpp"
#include "assinatura.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "lancamento.hpp"
#include "resultado.hpp"
#include "sha256.hpp"
#include "versao.hpp"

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
struct liberaAssinatura {
  void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using chavePrivada = std::unique_ptr<EVP_PKEY, liberaChave>;

constexpr const char* nomeArquivoChave = "chave-privada.pem";

int uso() {
  std::fputs("uso: brasaforte-assinar chaves PASTA\n"
             "     brasaforte-assinar chave-publica ARQUIVO\n"
             "     brasaforte-assinar manifesto --chave ARQUIVO --versao V --url URL [--plataforma windows|linux] "
             "[--compilacao-de-teste] EXECUTAVEL\n",
             stderr);
  return 2;
}

std::string erroSistema(std::string_view acao, const fs::path& caminho, int numero) {
  return erroArquivo(acao, caminho, std::error_code(numero, std::generic_category()));
}

// The public key as the build setting takes it: 04, X, Y (the point's coordinates, 32 bytes each).
resultado<std::string> publicaHex(EVP_PKEY* k) {
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  const bool leu = EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_EC_PUB_X, &x) == 1 &&
                   EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_EC_PUB_Y, &y) == 1;
  std::unique_ptr<BIGNUM, liberaAssinatura> donoX(x), donoY(y);
  chavePublica pub{};
  pub[0] = 0x04;
  if (!leu || BN_bn2binpad(x, pub.data() + 1, tamanhoCoordenada) != static_cast<int>(tamanhoCoordenada) ||
      BN_bn2binpad(y, pub.data() + 1 + tamanhoCoordenada, tamanhoCoordenada) != static_cast<int>(tamanhoCoordenada))
    return falha("erro ao ler a chave pública");
  return hexadecimal(pub.data(), pub.size());
}

std::string jaExiste(const fs::path& arquivo) {
  return "já existe uma chave em " + arquivo.string() +
         "; ela nunca é substituída (a chave pública dela: brasaforte-assinar chave-publica " + arquivo.string() +
         "; para outra chave, use outra pasta)";
}

resultado<void> chaves(const fs::path& pasta) {
  const auto arquivo = pasta / nomeArquivoChave;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(arquivo, ec))) return falha(jaExiste(arquivo));
  fs::create_directories(pasta, ec);
  if (ec) return falha(erroArquivo("criar", pasta, ec));
  chavePrivada k(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!k) return falha("erro ao gerar a chave");
  auto pub = publicaHex(k.get());
  if (!pub) return falha(pub.error());
  // Created afresh with its final mode: an existing key (perhaps the one releases are signed with) is
  // never replaced, even by a run that raced this one, and no other user can read the file at any moment.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return falha(errno == EEXIST ? jaExiste(arquivo) : erroSistema("criar", arquivo, errno));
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
  if (::stat(arquivo.c_str(), &st) != 0) return falha(erroSistema("abrir", arquivo, errno));
  if ((st.st_mode & 077) != 0) return falha(arquivo.string() + ": a chave privada pode ser lida por outros usuários (chmod 600)");
  std::unique_ptr<BIO, liberaBio> bio(BIO_new_file(arquivo.c_str(), "r"));
  if (!bio) return falha("erro ao abrir " + arquivo.string());
  chavePrivada k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  char grupo[32] = "";
  std::size_t n = 0;
  if (!k || !EVP_PKEY_is_a(k.get(), "EC") ||
      EVP_PKEY_get_utf8_string_param(k.get(), OSSL_PKEY_PARAM_GROUP_NAME, grupo, sizeof grupo, &n) != 1 ||
      (std::string_view(grupo) != "prime256v1" && std::string_view(grupo) != "P-256"))
    return falha(arquivo.string() + ": não é uma chave privada ECDSA P-256 (faça uma com brasaforte-assinar chaves PASTA)");
  return k;
}

// The signature as the launcher reads it: r and s, 32 bytes each, from OpenSSL's DER form.
resultado<std::string> assinar(EVP_PKEY* k, std::string_view mensagem) {
  std::unique_ptr<EVP_MD_CTX, liberaContexto> ctx(EVP_MD_CTX_new());
  const auto* m = reinterpret_cast<const unsigned char*>(mensagem.data());
  std::size_t n = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, m, mensagem.size()) != 1)
    return falha("erro ao assinar");
  std::vector<unsigned char> der(n);
  if (EVP_DigestSign(ctx.get(), der.data(), &n, m, mensagem.size()) != 1) return falha("erro ao assinar");
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, liberaAssinatura> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(n)));
  std::vector<unsigned char> rs(tamanhoAssinatura);
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs.data(), tamanhoCoordenada) != static_cast<int>(tamanhoCoordenada) ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs.data() + tamanhoCoordenada, tamanhoCoordenada) !=
          static_cast<int>(tamanhoCoordenada))
    return falha("erro ao assinar");
  return codificarBase64(rs);
}

// Whether the launcher would install what the manifest names and players could use it; the reason
// otherwise. `opcao`: the --plataforma given, "" to take the file's own.
resultado<void> publicavel(std::string_view versao, std::string_view url, std::string_view opcao, bool deTeste,
                           const fs::path& exe) {
  if (!std::regex_match(std::string(versao), std::regex("v?[0-9]+(\\.[0-9]+){0,3}")))
    return falha("--versao " + std::string(versao) +
                 ": são até quatro números separados por pontos (ex.: 1.0.2); o launcher leria outra versão");
  if (!urlAtualizacaoOk(url, hostOficial))
    return falha("--url " + std::string(url) + ": o launcher só baixa por https em " + std::string(dominioOficial) +
                 " ou www." + std::string(dominioOficial));
  std::error_code ec;
  if (!fs::is_regular_file(exe, ec)) return falha(exe.string() + ": não é um arquivo");
  const auto tamanho = fs::file_size(exe, ec);
  if (!ec && tamanho > static_cast<std::uintmax_t>(limiteDownload))
    return falha(exe.string() + ": o launcher não baixa mais que " + std::to_string(limiteDownload) + " bytes (200 MiB)");
  const lancamento::plataforma* pl = nullptr;
  if (!opcao.empty()) {
    pl = lancamento::plataformaChamada(opcao);
    if (pl == nullptr) return falha("--plataforma " + std::string(opcao) + ": windows ou linux");
  } else {
    pl = lancamento::plataformaDoInicio(lancamento::inicioDe(exe));
    if (pl == nullptr)
      return falha(exe.string() + ": não é um programa do Windows nem do Linux");
  }
  if (auto c = lancamento::conferirArquivo(exe, versao, *pl, deTeste); !c)
    return falha("o arquivo " + exe.string() + " " + c.error());
  return {};
}

resultado<std::string> manifesto(const fs::path& arquivoChave, std::string versao, std::string url,
                                 std::string_view plataforma, bool deTeste, const fs::path& exe) {
  if (versao.empty() || url.empty()) return falha("--versao e --url não podem ser vazios");
  auto k = lerChave(arquivoChave);
  if (!k) return falha(k.error());
  if (auto p = publicavel(versao, url, plataforma, deTeste, exe); !p) return falha(p.error() + "; nada foi assinado");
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
  auto falhou = [](const std::string& texto) {
    std::fprintf(stderr, "brasaforte-assinar: %s\n", texto.c_str());
    return 1;
  };
  if (a.size() == 2 && a[0] == "chaves") {
    if (auto r = chaves(fs::path(a[1])); !r) return falhou(r.error());
    return 0;
  }
  if (a.size() == 2 && a[0] == "chave-publica") {
    auto k = lerChave(fs::path(a[1]));
    if (!k) return falhou(k.error());
    auto pub = publicaHex(k->get());
    if (!pub) return falhou(pub.error());
    std::printf("%s\n", pub->c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (a.empty() || a[0] != "manifesto") return uso();
  std::optional<std::string> chave, versao, url, plataforma, exe;
  bool deTeste = false;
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
    else if (a[i] == "--plataforma") ok = valor(plataforma);
    else if (a[i] == "--compilacao-de-teste") ok = !std::exchange(deTeste, true);
    else if (!a[i].starts_with("--") && !exe) exe = std::string(a[i]);
    else ok = false;
    if (!ok) return uso();
  }
  if (!chave || !versao || !url || !exe) return uso();
  auto m = manifesto(*chave, *versao, *url, plataforma.value_or(""), deTeste, *exe);
  if (!m) return falhou(m.error());
  std::fputs(m->c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace brasaforte

int main(int argc, char** argv) {
  std::vector<std::string_view> a(argv + 1, argv + argc);
  try {
    return brasaforte::principal(std::move(a));
  } catch (const std::bad_alloc&) {
    std::fputs("brasaforte-assinar: memória insuficiente\n", stderr);
    return 1;
  } catch (const std::exception&) {
    std::fputs("brasaforte-assinar: erro inesperado\n", stderr);
    return 1;
  }
}
