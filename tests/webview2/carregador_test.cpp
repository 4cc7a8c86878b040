// The runtime loader: where it looks for the runtime, in which order, and what it says when there is
// none or it fails. Against the test prefix's registry and the stand-in runtime.
#include <gtest/gtest.h>

#include <memory>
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
      EXPECT_EQ(r->wstring(), *esperado);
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

}  // namespace
