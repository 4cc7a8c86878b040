// The operators' checker, brasaforte-conferir, run as an operator runs it: on a copy of the demo site's
// documents, on the same folder with a release signed by brasaforte-assinar, and on copies broken one
// way each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>

#include "assinatura.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/programas_falsos.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using teste::escreverArquivo;
using teste::lerArquivo;

struct saida {
  int status;
  std::string out, err;
};

saida rodar(const fs::path& onde, const std::string& programa, const std::string& argumentos) {
  const auto out = onde / "out.txt", err = onde / "err.txt";
  const std::string cmd = "'" + programa + "' " + argumentos + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int w = std::system(cmd.c_str());
  return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, lerArquivo(out), lerArquivo(err)};
}

const std::string urlRelease = "https://brasaforte.com.br/downloads/brasaforte-1.0.2";
const std::string semNoticias =
    "o launcher mostraria \"Não foi possível carregar as notícias agora. Veja as novidades no site.\"";

// A signing key made once for the whole suite, as an operator makes it.
class Chaves {
 public:
  static const Chaves& uma() {
    static Chaves c;
    return c;
  }
  fs::path privada() const { return pasta_ / "k" / "chave-privada.pem"; }
  std::string publica;

 private:
  Chaves() {
    auto k = rodar(pasta_.caminho(), BRASAFORTE_ASSINAR, "chaves '" + (pasta_ / "k").string() + "'");
    if (k.status == 0 && k.out.size() >= 130) publica = k.out.substr(0, 130);
  }
  teste::pastaTemporaria pasta_;
};

// The manifest for `exe`, signed with the PEM key at `chave` by OpenSSL directly, as other tooling of a
// publisher's could sign it: the checker must judge files that brasaforte-assinar refuses to sign.
std::string manifestoAssinado(const fs::path& chave, const std::string& versao, const std::string& url,
                              const fs::path& exe) {
  versaoInfo v{versao, url, sha256Arquivo(exe).value_or(""), {}};
  const auto texto = textoAssinado(v);
  BIO* bio = BIO_new_file(chave.c_str(), "r");
  EVP_PKEY* k = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<unsigned char> der(128);
  std::size_t n = der.size();
  const bool assinou = k && ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, k) == 1 &&
                       EVP_DigestSign(ctx, der.data(), &n, reinterpret_cast<const unsigned char*>(texto.data()),
                                      texto.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(k);
  if (!assinou) return "";
  const unsigned char* q = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &q, static_cast<long>(n));
  std::vector<unsigned char> rs(64);
  if (sig) {
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs.data() + 32, 32);
  }
  ECDSA_SIG_free(sig);
  return nlohmann::ordered_json{
      {"versao", v.Versao}, {"url", v.URL}, {"sha256", v.SHA256}, {"assinatura", codificarBase64(rs)}}
      .dump(2);
}

// A site folder: the demo's documents.
struct site {
  teste::pastaTemporaria tmp;
  fs::path pasta = tmp / "site";
  site() { fs::copy(BRASAFORTE_DEMO_SITE, pasta, fs::copy_options::recursive); }

  // Publishes `conteudo` as the download and a manifest for it signed by the suite's key, at `manifesto`
  // (the Windows one unless told).
  void publicar(const std::string& conteudo, const std::string& versao = "1.0.2",
                const std::string& manifesto = "launcher/versao.json", const std::string& nome = "brasaforte-1.0.2") const {
    fs::create_directories(pasta / "downloads");
    const auto exe = pasta / "downloads" / nome;
    escreverArquivo(exe, conteudo, 0755);
    escreverArquivo(pasta / manifesto, manifestoAssinado(Chaves::uma().privada(), versao,
                                                         "https://brasaforte.com.br/downloads/" + nome, exe));
  }
  // Publishes a file already on disk (a real build of this tree) the same way.
  void publicarArquivo(const fs::path& origem, const std::string& versao, const std::string& manifesto,
                       const std::string& nome) const {
    fs::create_directories(pasta / "downloads");
    fs::copy_file(origem, pasta / "downloads" / nome, fs::copy_options::overwrite_existing);
    escreverArquivo(pasta / manifesto, manifestoAssinado(Chaves::uma().privada(), versao,
                                                         "https://brasaforte.com.br/downloads/" + nome,
                                                         pasta / "downloads" / nome));
  }
  void escrever(const std::string& rel, const std::string& conteudo) const { escreverArquivo(pasta / rel, conteudo); }
  void trocar(const std::string& rel, const std::string& de, const std::string& para) const {
    auto texto = lerArquivo(pasta / rel);
    const auto i = texto.find(de);
    ASSERT_NE(i, std::string::npos) << de << " in " << texto;
    escrever(rel, texto.replace(i, de.size(), para));
  }
  saida conferir(const std::string& chave, const std::string& opcoes = "--versao-atual 1.0.1") const {
    return rodar(tmp.caminho(), BRASAFORTE_CONFERIR, opcoes + " --chave '" + chave + "' '" + pasta.string() + "'");
  }
};

// The headers of a PE32+ x86-64 GUI executable and of an ELF64 x86-64 program, enough for the format check.
const std::string cabecalhoPe = teste::programaPe();
const std::string cabecalhoElf = teste::programaElf();

// Builds of the release for each platform: the version as a text of its own among the executable's bytes.
const std::string releaseBoa = cabecalhoPe + std::string("1.0.2\0\0", 7) + "resto";
const std::string releaseLinux = cabecalhoElf + std::string("1.0.2\0\0", 7) + "resto";

TEST(BrasaforteConferir, TheDemoDocumentsAreAcceptedWithNothingToInstall) {
  site s;
  const auto r = s.conferir("");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nnotícias: 8 itens válidos, 1 ignorado (só os 8 primeiros aparecem)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nconfiguração: o launcher ofereceria https://discord.gg/brasaforte "), std::string::npos)
      << r.out;
  // Each platform's manifest, Windows first.
  EXPECT_NE(r.out.find("\nversão 1.0.1 (Windows): não é maior que a do launcher (1.0.1): o launcher não atualizaria\n"
                       "versão 1.0.1 (Linux): não é maior que a do launcher (1.0.1): o launcher não atualizaria\n"),
            std::string::npos)
      << r.out;
}

// Each platform's launcher installs only a program for itself: a release published under the other
// platform's manifest is refused before the swap, and the checker says so.
TEST(BrasaforteConferir, JudgesEachPlatformsManifestWithItsOwnProgramFormat) {
  ASSERT_EQ(Chaves::uma().publica.size(), 130u);
  const std::string instalar = "o launcher mostraria \"Não foi possível instalar a atualização: ";
  const struct {
    const char* caso;
    std::function<void(const site&)> publicar;
    int status;
    std::vector<std::string> linhas;
  } casos[] = {
      {"both platforms, each with its own program",
       [](const site& s) {
         s.publicar(releaseBoa);
         s.publicar(releaseLinux, "1.0.2", "launcher/linux/versao.json", "brasaforte-linux-1.0.2");
       },
       0,
       {"versão 1.0.2 (Windows): o launcher baixaria " + urlRelease + " (",
        "versão 1.0.2 (Linux): o launcher baixaria https://brasaforte.com.br/downloads/brasaforte-linux-1.0.2 ("}},
      {"the Windows program under the Linux manifest",
       [](const site& s) { s.publicar(releaseBoa, "1.0.2", "launcher/linux/versao.json"); }, 1,
       {"versão 1.0.2 (Linux): " + instalar + "o arquivo baixado é um programa do Windows, não do Linux\" e nunca "
        "mais baixaria este arquivo\n",
        "versão 1.0.1 (Windows): não é maior"}},
      {"a Linux program under the Windows manifest",
       [](const site& s) { s.publicar(releaseLinux); }, 1,
       {"versão 1.0.2 (Windows): " + instalar + "o arquivo baixado é um programa do Linux, não do Windows\""}},
      {"a script under the Linux manifest",
       [](const site& s) { s.publicar("#!/bin/sh\necho 1.0.2\n", "1.0.2", "launcher/linux/versao.json"); }, 1,
       {"versão 1.0.2 (Linux): " + instalar + "o arquivo baixado é um script, não um programa do Linux\""}},
      {"no manifest at all",
       [](const site& s) {
         fs::remove(s.pasta / "launcher" / "versao.json");
         fs::remove(s.pasta / "launcher" / "linux" / "versao.json");
       },
       1, {"versão: HTTP 404 (nem launcher/versao.json, do Windows, nem launcher/linux/versao.json, do Linux, está na pasta)"}},
      {"only the Linux manifest",
       [](const site& s) {
         fs::remove(s.pasta / "launcher" / "versao.json");
         s.publicar(releaseLinux, "1.0.2", "launcher/linux/versao.json");
       },
       0, {"versão 1.0.2 (Linux): o launcher baixaria " + urlRelease}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    site s;
    c.publicar(s);
    const auto r = s.conferir(Chaves::uma().publica);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const auto& l : c.linhas) EXPECT_NE(r.out.find(l), std::string::npos) << l << "\n" << r.out;
  }
  site s;
  fs::remove(s.pasta / "launcher" / "versao.json");
  s.publicar(releaseLinux, "1.0.2", "launcher/linux/versao.json");
  EXPECT_EQ(s.conferir(Chaves::uma().publica).out.find("(Windows)"), std::string::npos) << "a missing manifest is not judged";
}

TEST(BrasaforteConferir, ASignedReleaseWouldBeDownloadedAndInstalled) {
  ASSERT_EQ(Chaves::uma().publica.size(), 130u);
  site s;
  s.publicar(releaseBoa);
  const auto r = s.conferir(Chaves::uma().publica);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("versão 1.0.2 (Windows): o launcher baixaria " + urlRelease + " (" + std::to_string(releaseBoa.size()) +
                       " bytes, SHA-256 confere, assinatura confere) e se atualizaria\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("atenção"), std::string::npos) << r.out;
  // The same release for a launcher built without a key: only the digest is checked.
  EXPECT_NE(s.conferir("").out.find("SHA-256 confere, assinatura não pedida"), std::string::npos);
}

// Each row breaks the good folder (demo documents and a signed 1.0.2) one way: the exit status and the
// line that names the fault. `chave`: judged for a launcher with the suite's key, else without one.
TEST(BrasaforteConferir, NamesEachFaultTheLauncherWouldMeet) {
  ASSERT_EQ(Chaves::uma().publica.size(), 130u);
  std::string dozeItens = "[";
  for (int i = 0; i < 12; ++i)
    dozeItens +=
        std::string(i ? "," : "") + (i == 0 ? R"({"data":"ontem","titulo":")" + std::string(250, 't') +
                                                  R"(","resumo":"r","tags":["1","2","3","4","5","6","7","8","9","10"]})"
                                            : R"({"data":"2026-01-01","titulo":"t","resumo":"r","tags":null})");
  dozeItens += "]";
  const struct {
    const char* falha;
    std::function<void(const site&)> quebrar;
    bool chave;
    int status;
    std::string linha;
  } casos[] = {
      {"no news file", [](const site& s) { fs::remove(s.pasta / "noticias.json"); }, true, 1,
       "notícias: HTTP 404 (noticias.json não está na pasta): " + semNoticias},
      {"news not a list", [](const site& s) { s.escrever("noticias.json", R"({"titulo":"x"})"); }, true, 1,
       "notícias: recusadas (tipo errado no documento): " + semNoticias},
      {"news field of the wrong type", [](const site& s) { s.escrever("noticias.json", R"([{"titulo":5}])"); }, true, 1,
       "notícias: recusadas (tipo errado em \"titulo\"): "},
      {"news cut off", [](const site& s) { s.escrever("noticias.json", R"([{"titulo":"x")"); }, true, 1,
       "notícias: recusadas (JSON truncado): "},
      {"news empty", [](const site& s) { s.escrever("noticias.json", "[]"); }, true, 1,
       "notícias: nenhum item (null ou []): " + semNoticias},
      {"twelve news, the first too long", [&](const site& s) { s.escrever("noticias.json", dozeItens); }, true, 0,
       "notícias: 8 itens válidos, 4 ignorados (só os 8 primeiros aparecem)\n"
       "  item 1: data \"ontem\" aparece como está (não começa com AAAA-MM-DD); título cortado em 200 caracteres; "
       "2 tags ignoradas (no máximo 8)\n"},
      {"news followed by padding past 4 MiB",
       [](const site& s) { s.escrever("noticias.json", R"([{"titulo":"x"}])" + std::string(4194400 - 16, ' ')); }, true,
       0, "notícias: 1 item válido\n  noticias.json: 4194400 bytes; o launcher lê só os primeiros 4194304 (4 MiB)\n"},
      {"news whose value ends past 4 MiB",
       [](const site& s) { s.escrever("noticias.json", R"([{"titulo":")" + std::string(4194400, 'x') + R"("}])"); },
       true, 1, "notícias: recusadas (JSON truncado): " + semNoticias + "\n  noticias.json: 4194415 bytes; "},
      {"no configuration", [](const site& s) { fs::remove(s.pasta / "launcher" / "config.json"); }, true, 1,
       "configuração: HTTP 404 (launcher/config.json não está na pasta): o launcher ofereceria o link padrão "
       "https://discord.gg/brasaforte\n"},
      {"Discord link over http",
       [](const site& s) { s.escrever("launcher/config.json", R"({"discord":"http://discord.gg/guilda"})"); }, true, 1,
       "configuração: link do Discord \"http://discord.gg/guilda\" recusado (só https em discord.gg ou discord.com, "
       "com ou sem www., sem usuário): o launcher ofereceria o link padrão https://discord.gg/brasaforte\n"},
      {"Discord link of the wrong type", [](const site& s) { s.escrever("launcher/config.json", R"({"discord":1})"); },
       true, 1, "configuração: recusada (tipo errado em \"discord\"): "},
      {"manifest without a digest",
       [](const site& s) { s.escrever("launcher/versao.json", R"({"versao":"1.0.2","url":")" + urlRelease + "\"}"); },
       true, 1, "versão (Windows): recusado (versao.json incompleto): o launcher não atualizaria\n"},
      {"manifest with a suffixed version",
       [](const site& s) { s.trocar("launcher/versao.json", "1.0.2\"", "1.0.2-beta\""); }, true, 0,
       "versão 1.0.2-beta (lida como 1.0.0.0) (Windows): não é maior que a do launcher (1.0.1): o launcher não atualizaria\n"},
      {"manifest URL over http",
       [](const site& s) { s.trocar("launcher/versao.json", "https://brasaforte", "http://brasaforte"); }, true, 1,
       "versão 1.0.2 (Windows): URL \"http://brasaforte.com.br/downloads/brasaforte-1.0.2\" recusada (só https em "
       "brasaforte.com.br ou www.brasaforte.com.br): o launcher não atualizaria\n"},
      {"manifest URL on another host",
       [](const site& s) { s.trocar("launcher/versao.json", "brasaforte.com.br", "cdn.exemplo.com"); }, true, 1,
       "versão 1.0.2 (Windows): URL \"https://cdn.exemplo.com/downloads/brasaforte-1.0.2\" recusada "},
      {"signature of another version",
       [](const site& s) { s.trocar("launcher/versao.json", "\"1.0.2\"", "\"1.0.3\""); }, true, 1,
       "versão 1.0.3 (Windows): o launcher mostraria \"Não foi possível atualizar o launcher: assinatura inválida\"\n"},
      {"no download", [](const site& s) { fs::remove(s.pasta / "downloads" / "brasaforte-1.0.2"); }, true, 1,
       "versão 1.0.2 (Windows): downloads/brasaforte-1.0.2 não está na pasta: o launcher mostraria \"Não foi possível atualizar "
       "o launcher: HTTP 404\"\n"},
      {"download replaced after signing",
       [](const site& s) { escreverArquivo(s.pasta / "downloads" / "brasaforte-1.0.2", releaseBoa + "!", 0755); }, true,
       1,
       "versão 1.0.2 (Windows): o launcher mostraria \"Não foi possível atualizar o launcher: SHA-256 não confere: "
       "download descartado\" (o arquivo tem "},
      {"download built at another version",
       [](const site& s) {
         s.publicar(cabecalhoPe + " 1.0.1\n");
       },
       true, 1,
       "versão 1.0.2 (Windows): o arquivo downloads/brasaforte-1.0.2 não traz a versão 1.0.2 como texto (strings "
       "ARQUIVO | grep -x 1.0.2): compilado com outra versão, os jogadores o baixariam uma vez e ficariam na versão "
       "que ele traz\n"},
      {"download too large",
       [](const site& s) {
         fs::resize_file(s.pasta / "downloads" / "brasaforte-1.0.2", static_cast<std::uintmax_t>(limiteDownload) + 1);
         s.escrever("launcher/versao.json",
                    R"({"versao":"1.0.2","url":")" + urlRelease + R"(","sha256":")" + std::string(64, '0') + "\"}");
       },
       false, 1,
       "versão 1.0.2 (Windows): o launcher mostraria \"Não foi possível atualizar o launcher: arquivo grande demais\"\n"},
      {"unsigned manifest for a launcher with a key",
       [](const site& s) {
         s.escrever("launcher/versao.json",
                    R"({"versao":"1.0.2","url":")" + urlRelease + R"(","sha256":")" + std::string(64, '0') + "\"}");
       },
       true, 1, "versão 1.0.2 (Windows): o launcher mostraria \"Não foi possível atualizar o launcher: assinatura inválida\"\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falha);
    site s;
    s.publicar(releaseBoa);
    c.quebrar(s);
    const auto r = s.conferir(c.chave ? Chaves::uma().publica : "");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.linha), std::string::npos) << r.out;
  }
}

// A download the launcher would install but players could not use: a test build (it trusts the stand-in
// site's certificate authority, at a path players do not have) or a build at another version. Real builds
// of this tree where the build has them, and files made for the row.
TEST(BrasaforteConferir, RefusesATestBuildOrAFileAtAnotherVersion) {
  ASSERT_EQ(Chaves::uma().publica.size(), 130u);
  const std::string marca(marcaCaExtra);
  const std::string linux = "launcher/linux/versao.json";
  const struct {
    const char* caso;
    std::function<void(const site&)> publicar;
    std::string opcoes;  // for the checker
    int status;
    std::string linha;
  } casos[] = {
#if defined(BRASAFORTE_PRODUTO) && defined(BRASAFORTE_TESTE_NOVO)
      {"the build's test launcher at 1.0.2",
       [&](const site& s) { s.publicarArquivo(BRASAFORTE_TESTE_NOVO, "1.0.2", linux, "brasaforte-1.0.2-linux"); },
       "--versao-atual 1.0.1", 1,
       "versão 1.0.2 (Linux): o arquivo downloads/brasaforte-1.0.2-linux é uma compilação de teste: confia na "
       "autoridade de certificados do site local ("},
      {"the build's product at its own version",
       [&](const site& s) {
         fs::remove(s.pasta / "launcher" / "versao.json");  // the demo's, which names no file of the folder
         s.publicarArquivo(BRASAFORTE_PRODUTO, std::string(versaoAtual), linux, "brasaforte-linux");
       },
       "--versao-atual 0", 0, "(Linux): o launcher baixaria https://brasaforte.com.br/downloads/brasaforte-linux ("},
      {"the build's product published as 1.0.2",
       [&](const site& s) { s.publicarArquivo(BRASAFORTE_PRODUTO, "1.0.2", linux, "brasaforte-linux"); },
       "--versao-atual 1.0.1", 1,
       "versão 1.0.2 (Linux): o arquivo downloads/brasaforte-linux não traz a versão 1.0.2 como texto"},
#endif
      {"a Windows test build",
       [&](const site& s) { s.publicar(releaseBoa + marca + "C:\\teste\\ca-extra.pem" + std::string(1, '\0')); },
       "--versao-atual 1.0.1", 1,
       "versão 1.0.2 (Windows): o arquivo downloads/brasaforte-1.0.2 é uma compilação de teste: confia na autoridade "
       "de certificados do site local (C:\\teste\\ca-extra.pem), que os jogadores não têm"},
      {"a Windows product: the mark with no path behind it",
       [&](const site& s) { s.publicar(releaseBoa + marca + std::string(1, '\0') + "C:\\x"); },
       "--versao-atual 1.0.1", 0, "versão 1.0.2 (Windows): o launcher baixaria "},
      {"the version only inside a longer text",
       [&](const site& s) { s.publicar(cabecalhoPe + std::string("versao 1.0.2 beta\0", 18)); },
       "--versao-atual 1.0.1", 1, "não traz a versão 1.0.2 como texto"},
      {"a manifest with a leading v", [&](const site& s) { s.publicar(releaseBoa, "v1.0.2"); }, "--versao-atual 1.0.1",
       0, "versão v1.0.2 (Windows): o launcher baixaria "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    site s;
    c.publicar(s);
    const auto r = s.conferir(Chaves::uma().publica, c.opcoes);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.linha), std::string::npos) << c.linha << "\n" << r.out;
  }
}

// The play page: a missing jogar/ is a warning only. A release's folder (manifests and downloads, nothing
// else) is judged with --so-versao; without it, the missing news and configuration are refusals.
TEST(BrasaforteConferir, WarnsOfAMissingPlayPageAndJudgesAReleaseFolderAlone) {
  ASSERT_EQ(Chaves::uma().publica.size(), 130u);
  const std::string aviso = "\njogar: atenção: jogar/ não está na pasta; publicada assim, JOGAR abriria uma página de "
                            "erro (HTTP 404) em vez do jogo\n";
  {
    site s;
    s.publicar(releaseBoa);
    auto r = s.conferir(Chaves::uma().publica);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("jogar:"), std::string::npos) << r.out;
    fs::remove_all(s.pasta / "jogar");
    r = s.conferir(Chaves::uma().publica);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(aviso), std::string::npos) << r.out;
  }
  site s;
  fs::remove_all(s.pasta);
  fs::create_directories(s.pasta / "launcher" / "linux");
  s.publicar(releaseBoa);
  s.publicar(releaseLinux, "1.0.2", "launcher/linux/versao.json", "brasaforte-1.0.2-linux");
  auto r = s.conferir(Chaves::uma().publica, "--versao-atual 0 --so-versao");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "launcher 0, chave " + Chaves::uma().publica + "\n"
                   "versão 1.0.2 (Windows): o launcher baixaria " + urlRelease + " (" + std::to_string(releaseBoa.size()) +
                   " bytes, SHA-256 confere, assinatura confere) e se atualizaria\n"
                   "versão 1.0.2 (Linux): o launcher baixaria https://brasaforte.com.br/downloads/brasaforte-1.0.2-linux (" +
                   std::to_string(releaseLinux.size()) + " bytes, SHA-256 confere, assinatura confere) e se atualizaria\n");
  r = s.conferir(Chaves::uma().publica, "--versao-atual 0");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("notícias: HTTP 404"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(aviso), std::string::npos) << r.out;
  // A refusal still fails a release's folder.
  s.publicar(releaseBoa + std::string(marcaCaExtra) + "/tmp/ca-extra.pem" + std::string(1, '\0'));
  EXPECT_EQ(s.conferir(Chaves::uma().publica, "--versao-atual 0 --so-versao").status, 1);
}

TEST(BrasaforteConferir, RefusesAMalformedKeyOrNoFolder) {
  site s;
  EXPECT_EQ(s.conferir("abc").status, 2);
  EXPECT_EQ(rodar(s.tmp.caminho(), BRASAFORTE_CONFERIR, "").status, 2);
}

}  // namespace
}  // namespace brasaforte
