// A Windows launcher whose web view cannot start still updates, without a page: the real test launcher
// (Brasaforte-teste.exe, version 1.0.1) under Wine with the stand-in runtime refusing its process and
// the stand-in site publishing the 1.0.2 launcher. The new launcher starts (the stand-in refuses only the
// first process), confirms through its page, and the old one ends with status 0 and no box; when the
// new one cannot start either, the old executable is put back and the launcher ends with status 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/arquivos.hpp"
#include "apoio/mesmo_conteudo.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "constantes.hpp"
#include "sha256.hpp"
#include "sistema/texto_win32.hpp"

#ifdef BRASAFORTE_RUNTIME_SUBSTITUTO
#include "carregador_webview2_win32.hpp"
#endif

#ifdef BRASAFORTE_RUNTIME_SUBSTITUTO
namespace brasaforte {
namespace {

namespace fs = std::filesystem;

std::wstring variavel(const wchar_t* nome) {
  wchar_t v[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(nome, v, MAX_PATH * 4);
  return n && n < MAX_PATH * 4 ? std::wstring(v, n) : std::wstring();
}

// A per-user value of the runtime's keys for as long as this lives.
class valorUsuario {
 public:
  valorUsuario(const wchar_t* chave, const wchar_t* nome, const std::wstring& valor) : chave_(chave), nome_(nome) {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, chave, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    RegSetValueExW(h, nome, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                   static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  }
  ~valorUsuario() {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, chave_, 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return;
    RegDeleteValueW(h, nome_);
    RegCloseKey(h);
  }
  valorUsuario(const valorUsuario&) = delete;
  valorUsuario& operator=(const valorUsuario&) = delete;

 private:
  const wchar_t* chave_;
  const wchar_t* nome_;
};

std::optional<DWORD> rodar(const fs::path& exe, const std::vector<std::pair<std::wstring, std::wstring>>& ambiente) {
  for (const auto& [n, v] : ambiente) SetEnvironmentVariableW(n.c_str(), v.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + exe.native() + L"\"";
  const BOOL ok = CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 exe.parent_path().c_str(), &si, &pi);
  for (const auto& [n, v] : ambiente) SetEnvironmentVariableW(n.c_str(), nullptr);
  if (!ok) return std::nullopt;
  CloseHandle(pi.hThread);
  // A hang guard, not a measure: a box would hold the launcher here.
  const bool terminou = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  if (!terminou) TerminateProcess(pi.hProcess, 99);
  DWORD status = 99;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  if (!terminou) return std::nullopt;
  return status;
}

std::vector<nlohmann::json> registros(const fs::path& p) {
  std::vector<nlohmann::json> r;
  std::ifstream f(p, std::ios::binary);
  std::string linha;
  while (std::getline(f, linha))
    if (!linha.empty()) r.push_back(nlohmann::json::parse(linha, nullptr, false));
  return r;
}

// Puts the 1.0.2 launcher `novo` on the stand-in site's folder and names it in the Windows manifest.
bool publicarNovo(const fs::path& site, const std::string& novo) {
  auto h = sha256::iniciar();
  if (!h || !h->acrescentar(novo)) return false;
  const auto sha = h->concluir();
  if (!sha) return false;
  fs::create_directories(site / L"downloads");
  fs::create_directories(site / L"launcher");
  teste::escreverArquivo(site / L"downloads" / L"novo.exe", novo);
  teste::escreverArquivo(site / L"launcher" / L"versao.json",
                         R"({"versao":"1.0.2","url":"https://)" + std::string(dominioOficial) +
                             R"(/downloads/novo.exe","sha256":")" + *sha + "\"}");
  return true;
}

TEST(SemPaginaWin32, UmLauncherSemWebViewAindaAtualiza) {
  const fs::path site = variavel(L"BRASAFORTE_SITE_PASTA");
  if (site.empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
  if (variavel(L"DISPLAY").empty()) GTEST_SKIP() << "needs a display: the test sem_pagina_win32 runs it under Xvfb";
  valorUsuario runtime(chaveRuntimeWebView2, valorRuntimeWebView2, caminhoUtf8(BRASAFORTE_RUNTIME_SUBSTITUTO).wstring());
  valorUsuario versao(chaveVersaoWebView2, valorVersaoWebView2, L"131.0.2903.40");
  const std::string antigo = teste::lerArquivo(caminhoUtf8(BRASAFORTE_EXE_TESTE));
  const std::string novo = teste::lerArquivo(caminhoUtf8(BRASAFORTE_EXE_NOVO));
  ASSERT_FALSE(antigo.empty());
  ASSERT_FALSE(novo.empty());
  ASSERT_TRUE(publicarNovo(site, novo));

  const struct {
    const char* nome;
    const wchar_t* roteiro;
    DWORD status;
    bool atualizado;
  } casos[] = {
      // Only the old launcher's process is refused; the new one's page confirms and closes its window.
      {"a nova versão abre", L"recusar-processo,pagina", 0, true},
      // No process starts a web view: the new launcher goes, the old executable comes back.
      {"a nova versão também não abre", L"falha-ambiente", 1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::pastaTemporaria pasta;
    const fs::path exe = pasta.caminho() / L"Brasaforte.exe";
    teste::escreverArquivo(exe, antigo);
    const fs::path registro = pasta.caminho() / L"registro.jsonl";
    const auto status = rodar(exe, {{L"LOCALAPPDATA", (pasta.caminho() / L"dados").wstring()},
                                    {L"BRASAFORTE_SUBSTITUTO_ROTEIRO", c.roteiro},
                                    {L"BRASAFORTE_SUBSTITUTO_REGISTRO", registro.wstring()}});
    ASSERT_TRUE(status) << "held (by a box?) until the hang guard ended it";
    EXPECT_EQ(*status, c.status);
    EXPECT_TRUE(teste::mesmoConteudo(exe, c.atualizado ? novo : antigo));
    std::size_t ambientes = 0, recusados = 0;
    for (const auto& r : registros(registro)) {
      if (r.value("tipo", "") != "ambiente") continue;
      ++ambientes;
      recusados += r.value("recusado", false);
    }
    EXPECT_GE(ambientes, 2u) << "the new launcher started a web view of its own";
    if (c.atualizado) {
      EXPECT_EQ(recusados, 1u);
    }
    EXPECT_FALSE(fs::exists(fs::path(exe.native() + L".new")));
  }
}

// A page-driven update to a launcher whose browser has other options: the runtime was updated in the
// background while the old launcher ran (a copy of the stand-in in another folder becomes the registered
// one), so the new launcher's browser differs from the old one's, which still holds the profile folder.
// The old launcher hands the folder over; the new one starts there and stays.
TEST(SemPaginaWin32, AtualizacaoParaOutrasOpcoesDeNavegador) {
  const fs::path site = variavel(L"BRASAFORTE_SITE_PASTA");
  if (site.empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
  if (variavel(L"DISPLAY").empty()) GTEST_SKIP() << "needs a display: the test sem_pagina_win32 runs it under Xvfb";
  teste::pastaTemporaria pasta;
  const fs::path original = caminhoUtf8(BRASAFORTE_RUNTIME_SUBSTITUTO);
  const fs::path copia = pasta.caminho() / L"runtime-novo";
  fs::create_directories(copia / L"EBWebView" / L"x64");
  fs::copy_file(original / dllRuntimeWebView2, copia / dllRuntimeWebView2);
  std::optional<valorUsuario> runtime;
  runtime.emplace(chaveRuntimeWebView2, valorRuntimeWebView2, original.wstring());
  valorUsuario versao(chaveVersaoWebView2, valorVersaoWebView2, L"131.0.2903.40");
  const std::string antigo = teste::lerArquivo(caminhoUtf8(BRASAFORTE_EXE_TESTE));
  const std::string novo = teste::lerArquivo(caminhoUtf8(BRASAFORTE_EXE_NOVO));
  ASSERT_TRUE(publicarNovo(site, novo));
  const fs::path exe = pasta.caminho() / L"Brasaforte.exe";
  teste::escreverArquivo(exe, antigo);
  const fs::path registro = pasta.caminho() / L"registro.jsonl";

  // The runtime's background update: once the old launcher's browser runs, the copy is the registered one.
  std::atomic<bool> parar = false;
  std::thread atualizacaoDoRuntime([&] {
    for (int i = 0; i < 1200 && !parar; ++i) {
      for (const auto& r : registros(registro))
        if (r.value("tipo", "") == "navegadorIniciou") {
          runtime.emplace(chaveRuntimeWebView2, valorRuntimeWebView2, copia.wstring());
          return;
        }
      Sleep(50);
    }
  });
  const auto status = rodar(exe, {{L"LOCALAPPDATA", (pasta.caminho() / L"dados").wstring()},
                                  {L"BRASAFORTE_SUBSTITUTO_ROTEIRO", L"pagina-atualizacao"},
                                  {L"BRASAFORTE_SUBSTITUTO_REGISTRO", registro.wstring()}});
  parar = true;
  atualizacaoDoRuntime.join();
  ASSERT_TRUE(status) << "held until the hang guard ended it";
  EXPECT_EQ(*status, 0u);
  EXPECT_TRUE(teste::mesmoConteudo(exe, novo)) << "the new launcher stayed";
  // The launcher's folder only: the page's play button also opens game windows, on their own folder.
  const std::string perfil = estreito((pasta.caminho() / L"dados" / L"Brasaforte" / L"webview").wstring());
  std::vector<nlohmann::json> ambientes;
  bool saiuAntes = false;
  for (const auto& r : registros(registro)) {
    if (r.value("pastaUsuario", "") != perfil) continue;
    if (r.value("tipo", "") == "navegadorSaiu" && ambientes.size() == 1) saiuAntes = true;
    if (r.value("tipo", "") == "ambiente") ambientes.push_back(r);
  }
  ASSERT_GE(ambientes.size(), 2u);
  EXPECT_TRUE(saiuAntes) << "the old launcher's browser exited before the new one asked";
  EXPECT_TRUE(ambientes[1]["ocupadaPor"].is_null());
  EXPECT_EQ(ambientes[1]["idioma"], "pt-BR");
}

}  // namespace
}  // namespace brasaforte
#else
TEST(SemPaginaWin32, UmLauncherSemWebViewAindaAtualiza) {
  GTEST_SKIP() << "this build has no WebView2 SDK, so no stand-in runtime";
}
#endif
