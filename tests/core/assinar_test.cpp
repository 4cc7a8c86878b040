// The publisher's tool, brasaforte-assinar, run as the publisher runs it: keys in a real folder, the
// manifest for a real file, read back by the launcher's own manifest decoder and signature check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "assinatura.hpp"
#include "documentos.hpp"
#include "pasta_temporaria.hpp"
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
  teste::escreverArquivo(exe, "um executável\n", 0755);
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
  teste::escreverArquivo(exe, "x", 0755);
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
                                        "' --versao 1.0.2 --url https://x/d '" + (p / "nada").string() + "'", 0600, "nada"},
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

}  // namespace
}  // namespace brasaforte
