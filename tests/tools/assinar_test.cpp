// The publisher's tool, brasaforte-assinar, run as the publisher runs it: keys in a real folder, the
// manifest for a real file, read back by the launcher's own manifest decoder and signature check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "assinatura.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/permissoes_posix.hpp"
#include "apoio/programas_falsos.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

using teste::lerArquivo;

struct saida {
  int status;
  std::string out, err;
};

// Runs the tool with `argumentos` (already quoted for the shell).
saida rodar(const teste::pastaTemporaria& p, const std::string& argumentos) {
  const auto out = p / "out.txt", err = p / "err.txt";
  const std::string cmd = std::string("'") + BRASAFORTE_ASSINAR + "' " + argumentos + " >'" + out.string() + "' 2>'" +
                          err.string() + "'";
  const int w = std::system(cmd.c_str());
  return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, lerArquivo(out), lerArquivo(err)};
}

// A release at 1.0.2: the version as a text of its own among its bytes.
const std::string release102 = teste::programaElf() + std::string("\0" "1.0.2\0resto", 12);

// The public key as the build setting takes it: the uncompressed point, 130 lower-case hex digits.
bool chaveImpressa(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s.size() == 130 && s.starts_with("04") && s.find_first_not_of("0123456789abcdef") == std::string::npos &&
         lerChavePublica(s);
}

TEST(BrasaforteAssinar, KeysThenAManifestTheLauncherAccepts) {
  teste::pastaTemporaria p;
  const auto pasta = p / "chaves";
  const auto k = rodar(p, "chaves '" + pasta.string() + "'");
  ASSERT_EQ(k.status, 0) << k.err;
  ASSERT_TRUE(chaveImpressa(k.out)) << k.out;
  const std::string publica = k.out.substr(0, 130);
  const auto privada = pasta / "chave-privada.pem";
  EXPECT_EQ(teste::modoDe(privada), 0600u);
  const std::string pem = lerArquivo(privada);
  EXPECT_NE(pem.find("PRIVATE KEY"), std::string::npos);

  // A second run never replaces the key releases are signed with, and says so in Portuguese, pointing
  // at the way to get the existing key's public half.
  const auto de_novo = rodar(p, "chaves '" + pasta.string() + "'");
  EXPECT_NE(de_novo.status, 0);
  EXPECT_TRUE(de_novo.out.empty());
  EXPECT_EQ(de_novo.err, "brasaforte-assinar: já existe uma chave em " + privada.string() +
                             "; ela nunca é substituída (a chave pública dela: brasaforte-assinar chave-publica " +
                             privada.string() + "; para outra chave, use outra pasta)\n");
  EXPECT_EQ(lerArquivo(privada), pem);

  // The public half of that key, printed again later, exactly as `chaves` printed it.
  const auto c = rodar(p, "chave-publica '" + privada.string() + "'");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out, k.out);

  const auto exe = p / "brasaforte-1.0.2";
  teste::escreverArquivo(exe, release102, 0755);
  const auto m = rodar(p, "manifesto --chave '" + privada.string() + "' --versao 1.0.2 --url "
                              "'https://brasaforte.com.br/downloads/brasaforte-1.0.2' '" + exe.string() + "'");
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out.find("PRIVATE"), std::string::npos);
  versaoInfo v;
  ASSERT_TRUE(decodificarJSON(m.out, v)) << m.out;
  EXPECT_EQ(v.Versao, "1.0.2");
  EXPECT_EQ(v.URL, "https://brasaforte.com.br/downloads/brasaforte-1.0.2");
  EXPECT_EQ(v.SHA256, *sha256Arquivo(exe));
  EXPECT_TRUE(conferirAssinatura(v, publica));
  v.Versao = "1.0.3";
  EXPECT_FALSE(conferirAssinatura(v, publica));
}

TEST(BrasaforteAssinar, RefusesWhatCouldLeakOrSignTheWrongThing) {
  teste::pastaTemporaria p;
  ASSERT_EQ(rodar(p, "chaves '" + (p / "k").string() + "'").status, 0);
  const auto privada = p / "k" / "chave-privada.pem";
  const auto exe = p / "exe";
  teste::escreverArquivo(exe, release102, 0755);
  const auto naoChave = p / "nao-chave.pem";
  teste::escreverArquivo(naoChave, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", 0600);
  // A key of another scheme, as an older tool made them.
  const auto ed25519 = p / "ed25519.pem";
  teste::escreverArquivo(ed25519,
                         "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIAR+q8zGjZ8mh1Xdy8v+Q49KyUZ1v+rp/9+Skm999j0F\n"
                         "-----END PRIVATE KEY-----\n", 0600);
  const std::string resto = " --versao 1.0.2 --url https://brasaforte.com.br/d '" + exe.string() + "'";
  struct {
    const char* nome;
    std::string argumentos;
    unsigned modo;  // of the key file for this row
    std::string erro;  // part of the message on stderr
  } casos[] = {
      {"chave legível por outros", "manifesto --chave '" + privada.string() + "'" + resto, 0644, "chmod 600"},
      {"arquivo que não é chave", "manifesto --chave '" + naoChave.string() + "'" + resto, 0600,
       "não é uma chave privada ECDSA P-256"},
      {"chave de outro tipo (Ed25519)", "manifesto --chave '" + ed25519.string() + "'" + resto, 0600,
       "não é uma chave privada ECDSA P-256"},
      {"executável que não existe", "manifesto --chave '" + privada.string() +
                                        "' --versao 1.0.2 --url https://brasaforte.com.br/d '" + (p / "nada").string() + "'", 0600,
       (p / "nada").string() + ": não é um arquivo"},
      {"chave-publica de um arquivo que não existe", "chave-publica '" + (p / "nenhuma.pem").string() + "'", 0600,
       "erro ao abrir " + (p / "nenhuma.pem").string() + ": arquivo não encontrado"},
      {"chave-publica de uma chave legível por outros", "chave-publica '" + privada.string() + "'", 0640, "chmod 600"},
      {"chave-publica de um arquivo que não é chave", "chave-publica '" + naoChave.string() + "'", 0600,
       "não é uma chave privada ECDSA P-256"},
      {"chaves numa pasta que não se pode criar", "chaves '" + (exe / "sub").string() + "'", 0600,
       "parte do caminho não é uma pasta"},
      {"comando desconhecido", "assinar '" + exe.string() + "'", 0600, "uso:"},
      {"versão vazia", "manifesto --chave '" + privada.string() + "' --versao '' --url https://x/d '" + exe.string() + "'",
       0600, "vazios"},
      {"sem --url", "manifesto --chave '" + privada.string() + "' --versao 1.0.2 '" + exe.string() + "'", 0600, "uso:"},
      {"opção desconhecida", "manifesto --chave '" + privada.string() + "' --sha x" + resto, 0600, "uso:"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ::chmod(privada.c_str(), c.modo);
    const auto r = rodar(p, c.argumentos);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.erro), std::string::npos) << r.err;
    // Portuguese throughout: none of the C library's or OpenSSL's English texts.
    for (const char* ingles : {"No such file", "Permission denied", "File exists", "Not a directory", "error:"})
      EXPECT_EQ(r.err.find(ingles), std::string::npos) << r.err;
  }
}

// It signs only what players' launchers would install and could use: each row a file or request the
// checker would refuse, refused with the reason and nothing printed. --compilacao-de-teste lets a test
// build through (for the stand-in site), and nothing else.
TEST(BrasaforteAssinar, RefusesToSignWhatTheCheckerWouldRefuse) {
  teste::pastaTemporaria p;
  ASSERT_EQ(rodar(p, "chaves '" + (p / "k").string() + "'").status, 0);
  const auto chave = "manifesto --chave '" + (p / "k" / "chave-privada.pem").string() + "'";
  auto arquivo = [&](const std::string& nome, const std::string& conteudo) {
    teste::escreverArquivo(p / nome, conteudo, 0755);
    return "'" + (p / nome).string() + "'";
  };
  const auto boa = arquivo("boa", release102);
  const auto deTeste = arquivo("teste", release102 + std::string(marcaCaExtra) + "/home/x/certificados/ca-extra.pem" +
                                           std::string(1, '\0'));
  const auto texto = arquivo("texto", "#!/bin/sh\necho 1.0.2\n");
  const std::string url = " --url https://brasaforte.com.br/downloads/brasaforte-1.0.2 ";
  const struct {
    const char* caso;
    std::string argumentos;
    std::string erro;  // "" : signed
  } casos[] = {
      {"a good release, the platform taken from the file", "--versao 1.0.2" + url + boa, ""},
      {"a good release for the platform named", "--versao 1.0.2" + url + "--plataforma linux " + boa, ""},
      {"a URL off the official host", "--versao 1.0.2 --url https://cdn.exemplo.com/brasaforte-1.0.2 " + boa,
       "--url https://cdn.exemplo.com/brasaforte-1.0.2: o launcher só baixa por https em brasaforte.com.br ou "
       "www.brasaforte.com.br; nada foi assinado\n"},
      {"a URL over http", "--versao 1.0.2 --url http://brasaforte.com.br/d " + boa, "--url http://brasaforte.com.br/d: "},
      {"a URL whose authority parsers read differently",
       "--versao 1.0.2 --url 'https://evil.example\\@brasaforte.com.br/d' " + boa, "o launcher só baixa por https"},
      {"a version the launcher would read otherwise", "--versao 1.0.2-beta" + url + boa,
       "--versao 1.0.2-beta: são até quatro números separados por pontos"},
      {"a file at another version", "--versao 1.0.3" + url + boa,
       "não traz a versão 1.0.3 como texto (strings ARQUIVO | grep -x 1.0.3): compilado com outra versão"},
      {"a test build", "--versao 1.0.2" + url + deTeste,
       "é uma compilação de teste: confia na autoridade de certificados do site local "
       "(/home/x/certificados/ca-extra.pem), que os jogadores não têm"},
      {"a test build, allowed for the stand-in", "--versao 1.0.2" + url + "--compilacao-de-teste " + deTeste, ""},
      {"a test build at another version, allowed for the stand-in",
       "--versao 1.0.3" + url + "--compilacao-de-teste " + deTeste, "não traz a versão 1.0.3"},
      {"a Linux program for Windows", "--versao 1.0.2" + url + "--plataforma windows " + boa,
       "é um programa do Linux, não do Windows (o launcher do Windows o recusaria: \"Não foi possível instalar a "
       "atualização: o arquivo baixado é um programa do Linux, não do Windows\")"},
      {"a script for Linux", "--versao 1.0.2" + url + "--plataforma linux " + texto,
       "é um script, não um programa do Linux"},
      {"a file of no platform", "--versao 1.0.2" + url + texto, "não é um programa do Windows nem do Linux"},
      {"an unknown platform", "--versao 1.0.2" + url + "--plataforma macos " + boa, "--plataforma macos: windows ou linux"},
#ifdef BRASAFORTE_TESTE_NOVO
      {"the build's own test launcher", "--versao 1.0.2" + url + "'" BRASAFORTE_TESTE_NOVO "'",
       "é uma compilação de teste"},
      {"the build's product at its version",
       "--versao " + std::string(versaoAtual) + url + "--plataforma linux '" BRASAFORTE_PRODUTO "'", ""},
#endif
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto r = rodar(p, chave + " " + c.argumentos);
    if (c.erro.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      versaoInfo v;
      EXPECT_TRUE(decodificarJSON(r.out, v)) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with("brasaforte-assinar: ")) << r.err;
    EXPECT_NE(r.err.find(c.erro), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nada foi assinado\n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace brasaforte
