// The runtime loader: where it looks for the runtime, in which order, and what it says when there is
// none or it fails. Against the test prefix's registry and the stand-in runtime.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "apoio.hpp"
#include "carregador_webview2_win32.hpp"
#include "janela.hpp"

namespace {

using namespace teste;

enum class lugar { hklm32, hklm, hkcu };

std::unique_ptr<valorRuntime> definir(lugar l, const std::wstring& pasta) {
  switch (l) {
    case lugar::hklm32: return std::make_unique<valorRuntime>(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, pasta);
    case lugar::hklm: return std::make_unique<valorRuntime>(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, pasta);
    case lugar::hkcu: return std::make_unique<valorRuntime>(HKEY_CURRENT_USER, 0, pasta);
  }
  return nullptr;
}

// Order: HKLM's 32-bit view, HKLM, HKCU; a value whose folder lacks the DLL (a runtime removed, its key
// left behind) gives way to the next place.
TEST(CarregadorWebView2, EscolheAPrimeiraPastaQueTemORuntime) {
  pastaTemporaria vazia;
  const std::wstring bom = pastaSubstituto().wstring(), sem = vazia.caminho().wstring();
  struct valor {
    lugar onde;
    bool comDll;
  };
  const struct {
    const char* nome;
    std::vector<valor> valores;
    std::optional<lugar> escolhido;  // none: an error
  } casos[] = {
      {"todos: o de 32 bits", {{lugar::hklm32, true}, {lugar::hklm, true}, {lugar::hkcu, true}}, lugar::hklm32},
      {"HKLM e HKCU: HKLM", {{lugar::hklm, true}, {lugar::hkcu, true}}, lugar::hklm},
      {"só por usuário", {{lugar::hkcu, true}}, lugar::hkcu},
      {"32 bits sem a DLL: o de HKLM", {{lugar::hklm32, false}, {lugar::hklm, true}}, lugar::hklm},
      {"HKLM sem a DLL: o do usuário", {{lugar::hklm, false}, {lugar::hkcu, true}}, lugar::hkcu},
      {"nenhum com a DLL", {{lugar::hklm32, false}, {lugar::hkcu, false}}, std::nullopt},
      {"nenhum valor", {}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    semRuntime limpo;
    // Each place names its own folder (a copy of the path with a distinct spelling), so the choice shows.
    std::vector<std::unique_ptr<valorRuntime>> valores;
    std::optional<std::wstring> esperado;
    for (const auto& v : c.valores) {
      std::wstring pasta = v.comDll ? bom : sem;
      pasta += std::wstring(static_cast<std::size_t>(v.onde) + 1, L'\\');
      valores.push_back(definir(v.onde, pasta));
      if (c.escolhido && v.onde == *c.escolhido) esperado = pasta;
    }
    const auto r = brasaforte::pastaRuntimeWebView2();
    if (esperado) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->pasta.wstring(), *esperado);
      EXPECT_EQ(r->tipo, brasaforte::runtimeInstalado);
    } else {
      ASSERT_FALSE(r);
      EXPECT_FALSE(r.error().empty());
    }
  }
}

// No runtime: no window, so the launcher shows its missing-runtime box. (A runtime that is there but
// fails to start ends the process instead: the executable's tests.)
TEST(CarregadorWebView2, RuntimeAusenteNaoDaJanela) {
  pastaTemporaria perfil;
  brasaforte::ajustesJanela a;
  a.largura = 400;
  a.altura = 300;
  a.perfil = perfil.caminho() / "webview";
  {
    SCOPED_TRACE("sem runtime registrado");
    semRuntime limpo;
    registro reg;
    EXPECT_FALSE(brasaforte::janela::criar(a));
    EXPECT_TRUE(reg.doTipo("ambiente").empty());
  }
  {
    SCOPED_TRACE("registrado numa pasta sem a DLL");
    semRuntime limpo;
    pastaTemporaria vazia;
    valorRuntime v(HKEY_CURRENT_USER, 0, vazia.caminho().wstring());
    registro reg;
    EXPECT_FALSE(brasaforte::janela::criar(a));
    EXPECT_TRUE(reg.doTipo("ambiente").empty());
    EXPECT_EQ(FindWindowW(L"BrasaforteJanela", nullptr), nullptr) << "no window appeared";
  }
}

// The documented overrides come before the installed runtime: the variable, then the policy (HKLM, then
// HKCU; this executable's name, then "*"). A folder an override names is a fixed-version runtime and is
// never replaced by the installed one; REG_EXPAND_SZ values are expanded.
TEST(CarregadorWebView2, SegueAsSobrescritasDocumentadas) {
  pastaTemporaria vazia;
  const std::wstring bom = pastaSubstituto().wstring(), sem = vazia.caminho().wstring();
  const std::wstring politica = brasaforte::chavePoliticaPastaWebView2;
  wchar_t proprio[MAX_PATH];
  GetModuleFileNameW(nullptr, proprio, MAX_PATH);
  const std::wstring nomeExe = std::filesystem::path(proprio).filename().wstring();
  // %SUBSTITUTO_PASTA% stands for the stand-in's folder in the expandable values.
  variavelAmbiente expansivel(L"SUBSTITUTO_PASTA", bom.c_str());
  struct politicaDe {
    HKEY raiz;
    std::wstring app;
    std::wstring pasta;
    DWORD tipo = REG_SZ;
  };
  const struct {
    const char* nome;
    const wchar_t* variavel;  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, or none
    std::vector<politicaDe> politicas;
    const wchar_t* instalado;  // the installed runtime's EBWebView value, or none
    DWORD tipoInstalado;
    std::optional<std::wstring> escolhido;  // none: an error
    int tipo;
  } casos[] = {
      {"variável antes de tudo", bom.c_str(), {{HKEY_LOCAL_MACHINE, L"*", sem}}, sem.c_str(), REG_SZ, bom,
       brasaforte::runtimeFixo},
      {"variável sem a DLL: erro, não o instalado", sem.c_str(), {}, bom.c_str(), REG_SZ, std::nullopt, 0},
      {"política da máquina pelo nome do executável", nullptr, {{HKEY_LOCAL_MACHINE, nomeExe, bom}}, sem.c_str(),
       REG_SZ, bom, brasaforte::runtimeFixo},
      {"política para todos", nullptr, {{HKEY_CURRENT_USER, L"*", bom}}, nullptr, REG_SZ, bom, brasaforte::runtimeFixo},
      {"HKLM antes de HKCU", nullptr, {{HKEY_LOCAL_MACHINE, L"*", bom}, {HKEY_CURRENT_USER, nomeExe, sem}}, nullptr,
       REG_SZ, bom, brasaforte::runtimeFixo},
      {"política de outro programa não vale", nullptr, {{HKEY_LOCAL_MACHINE, L"Outro.exe", sem}}, bom.c_str(), REG_SZ,
       bom, brasaforte::runtimeInstalado},
      {"política expansível", nullptr, {{HKEY_CURRENT_USER, L"*", L"%SUBSTITUTO_PASTA%", REG_EXPAND_SZ}}, nullptr,
       REG_SZ, bom, brasaforte::runtimeFixo},
      {"pasta do Edge recusada", nullptr, {{HKEY_CURRENT_USER, L"*", L"C:\\Program Files\\Microsoft\\Edge\\Application\\120.0"}},
       bom.c_str(), REG_SZ, std::nullopt, 0},
      {"instalado expansível", nullptr, {}, L"%SUBSTITUTO_PASTA%", REG_EXPAND_SZ, bom, brasaforte::runtimeInstalado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    semRuntime limpo;
    variavelAmbiente v(brasaforte::varPastaWebView2, c.variavel);
    std::vector<std::unique_ptr<valorRegistro>> valores;
    for (const auto& p : c.politicas)
      valores.push_back(std::make_unique<valorRegistro>(p.raiz, 0, politica, p.app, p.pasta, p.tipo));
    if (c.instalado)
      valores.push_back(std::make_unique<valorRegistro>(HKEY_CURRENT_USER, 0, brasaforte::chaveRuntimeWebView2,
                                                        brasaforte::valorRuntimeWebView2, c.instalado, c.tipoInstalado));
    const auto r = brasaforte::pastaRuntimeWebView2();
    if (c.escolhido) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->pasta.wstring(), *c.escolhido);
      EXPECT_EQ(r->tipo, c.tipo);
    } else {
      ASSERT_FALSE(r);
      EXPECT_FALSE(r.error().empty());
    }
  }
}

// "Installed" is the updater's documented "pv" (a version other than 0.0.0.0 in one of the three
// places), or a folder that an override names; a ClientState value alone, left by a removed runtime,
// is no installed runtime.
TEST(CarregadorWebView2, InstaladoPeloValorPv) {
  pastaTemporaria vazia;
  const struct {
    const char* nome;
    HKEY raiz;
    REGSAM visao;
    const wchar_t* pv;  // none: no value
    bool sobrescrita;
    bool instalado;
  } casos[] = {
      {"nada", HKEY_CURRENT_USER, 0, nullptr, false, false},
      {"pv 0.0.0.0", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"0.0.0.0", false, false},
      {"pv vazio", HKEY_CURRENT_USER, 0, L"", false, false},
      {"pv da máquina (32 bits)", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"131.0.2903.40", false, true},
      {"pv da máquina", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"131.0.2903.40", false, true},
      {"pv do usuário", HKEY_CURRENT_USER, 0, L"131.0.2903.40", false, true},
      {"só a sobrescrita", HKEY_CURRENT_USER, 0, nullptr, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    semRuntime limpo;
    // The ClientState value is there in every case: it does not make a runtime installed.
    valorRuntime resto(HKEY_CURRENT_USER, 0, vazia.caminho().wstring());
    std::unique_ptr<valorRegistro> pv;
    if (c.pv)
      pv = std::make_unique<valorRegistro>(c.raiz, c.visao, brasaforte::chaveVersaoWebView2,
                                           brasaforte::valorVersaoWebView2, c.pv);
    variavelAmbiente v(brasaforte::varPastaWebView2, c.sobrescrita ? pastaSubstituto().c_str() : nullptr);
    EXPECT_EQ(brasaforte::runtimeWebView2Instalado(), c.instalado);
  }
}

// A fixed-version runtime named by the variable is started as one (kind 1 of the entry point).
TEST(CarregadorWebView2, RuntimeFixoComecaComoFixo) {
  pastaTemporaria perfil;
  semRuntime limpo;
  variavelAmbiente v(brasaforte::varPastaWebView2, pastaSubstituto().c_str());
  registro reg;
  brasaforte::ajustesJanela a;
  a.largura = 400;
  a.altura = 300;
  a.perfil = perfil.caminho() / "webview";
  auto w = brasaforte::janela::criar(a);
  ASSERT_TRUE(w) << w.error();
  const auto amb = reg.ultimo("ambiente");
  ASSERT_FALSE(amb.is_null());
  EXPECT_EQ(amb["runtime"], brasaforte::runtimeFixo);
  EXPECT_EQ(amb["idioma"], "pt-BR") << "the runtime's own texts and Accept-Language in Portuguese";
}

}  // namespace
