// A Windows launcher built with a release key, under Wine against the Linux stand-in site (com_site.sh):
// the update job installs a release signed with that key and nothing else. Signatures are made here
// with BCrypt from the fixed test key (chave_teste.hpp), which this program's build variant trusts.
#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "apoio_win32.hpp"
#include "app.hpp"
#include "assinatura.hpp"
#include "chave_teste.hpp"
#include "constantes.hpp"
#include "documentos.hpp"
#include "sha256.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> bytesHex(std::string_view hex) {
  std::vector<unsigned char> b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return b;
}

struct fechaAlgoritmo {
  void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct destroiChave {
  void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};

// The test key's signature of `v`'s signed text, r || s in base64; empty when BCrypt failed.
std::string assinarComChaveTeste(const versaoInfo& v) {
  BCRYPT_ALG_HANDLE a = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&a, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) return {};
  std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, fechaAlgoritmo> alg(a);
  const auto xy = bytesHex(teste::chaveTestePublica.substr(2));
  const auto d = bytesHex(teste::chaveTestePrivada);
  const BCRYPT_ECCKEY_BLOB cabecalho{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
  std::vector<unsigned char> blob(sizeof cabecalho);
  std::memcpy(blob.data(), &cabecalho, sizeof cabecalho);
  blob.insert(blob.end(), xy.begin(), xy.end());
  blob.insert(blob.end(), d.begin(), d.end());
  BCRYPT_KEY_HANDLE k = nullptr;
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &k, blob.data(),
                                          static_cast<ULONG>(blob.size()), 0)))
    return {};
  std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, destroiChave> chave(k);
  auto h = sha256::iniciar();
  if (!h || !h->acrescentar(textoAssinado(v))) return {};
  auto md = bytesHex(*h->concluir());
  std::array<unsigned char, tamanhoAssinatura> sig{};
  ULONG n = 0;
  if (!BCRYPT_SUCCESS(BCryptSignHash(chave.get(), nullptr, md.data(), static_cast<ULONG>(md.size()), sig.data(),
                                     static_cast<ULONG>(sig.size()), &n, 0)) ||
      n != sig.size())
    return {};
  return codificarBase64(sig);
}

fs::path pastaSite() {
  wchar_t p[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"BRASAFORTE_SITE_PASTA", p, MAX_PATH * 4);
  return n ? fs::path(std::wstring(p, n)) : fs::path();
}

std::string manifestoJson(const versaoInfo& v) {
  return R"({"versao":")" + v.Versao + R"(","url":")" + v.URL + R"(","sha256":")" + v.SHA256 +
         R"(","assinatura":")" + v.Assinatura + "\"}";
}

TEST(AssinadaWin32, TheBuildTrustsTheTestKey) { EXPECT_EQ(chaveAtualizacao, teste::chaveTestePublica); }

// One launcher folder per row: the manifest on the site names a release of a real program (the test
// successor, which confirms its start as a new launcher does); only the right signature over these very
// texts installs it (the swap: the executable is the release, the previous one is `.old`). Any other
// leaves the launcher as it was, with nothing downloaded beside it.
TEST(AssinadaWin32, InstallsOnlyAReleaseSignedWithTheBuildsKey) {
  if (pastaSite().empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
  const std::string release = teste::lerArquivo(fs::path(BRASAFORTE_SUCESSOR));
  ASSERT_FALSE(release.empty());
  SetEnvironmentVariableW(L"BRASAFORTE_TESTE_SUCESSOR", L"confirma");
  fs::create_directories(pastaSite() / L"downloads");
  fs::create_directories(pastaSite() / L"launcher");
  teste::escreverArquivo(pastaSite() / L"downloads" / L"brasaforte-1.0.2-windows.exe", release);
  auto h = sha256::iniciar();
  ASSERT_TRUE(h && h->acrescentar(release));
  const versaoInfo lancamento{"1.0.2", "https://" + std::string(dominioOficial) + "/downloads/brasaforte-1.0.2-windows.exe",
                              *h->concluir(), {}};
  const std::string certa = assinarComChaveTeste(lancamento);
  ASSERT_EQ(certa.size(), 88u) << "BCrypt could not sign with the test key";
  versaoInfo outraVersao = lancamento;
  outraVersao.Versao = "1.0.3";
  std::string alterada = certa;
  alterada[20] = alterada[20] == 'A' ? 'B' : 'A';

  struct {
    const char* nome;
    std::string assinatura;
    bool instala;
  } casos[] = {
      {"assinada com a chave do build", certa, true},
      {"sem assinatura", "", false},
      {"assinatura de outro texto (1.0.3)", assinarComChaveTeste(outraVersao), false},
      {"assinatura alterada", alterada, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    versaoInfo v = lancamento;
    v.Assinatura = c.assinatura;
    teste::escreverArquivo(pastaSite() / L"launcher" / L"versao.json", manifestoJson(v));
    teste::pastaTemporaria pasta;
    app a;
    a.exe = pasta / L"Brasaforte.exe";
    a.dataDir = pasta / L"dados";
    fs::create_directories(a.dataDir);
    const std::string antigo = "o launcher 1.0.1";
    teste::escreverArquivo(a.exe, antigo);
    a.atualizar();
    EXPECT_FALSE(fs::exists(pasta / L"Brasaforte.exe.new"));
    if (c.instala) {
      EXPECT_EQ(teste::lerArquivo(a.exe), release);
      EXPECT_EQ(teste::lerArquivo(pasta / L"Brasaforte.exe.old"), antigo);
    } else {
      EXPECT_EQ(teste::lerArquivo(a.exe), antigo);
      EXPECT_FALSE(fs::exists(pasta / L"Brasaforte.exe.old"));
    }
  }
}

}  // namespace
}  // namespace brasaforte
