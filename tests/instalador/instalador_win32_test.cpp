// The players' installer under Wine, each test in a prefix of its own (sob_wine_limpo.sh): the silent
// install (files, both shortcuts and their targets, every value of the Apps & features record), its
// Portuguese pages and the crest they show, a failed install (it leaves no record and no shortcut), the
// finish page's text clear of its check boxes, an upgrade over an install with launcher.ini and player data (and a launcher still
// open), the operator's launcher.ini, the silent uninstall, and the installed launcher, started from its
// shortcut's target with the stand-in runtime, updating itself from the stand-in site.
// Touches the prefix's profile folders and HKCU, and the site folder named by BRASAFORTE_SITE_PASTA.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../webview2/apoio.hpp"
#include "sha256.hpp"

namespace {

using namespace teste;
namespace fs = std::filesystem;

constexpr const wchar_t* chaveApps = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brasaforte";
constexpr auto esperaLonga = std::chrono::seconds(120);  // a hang guard on a loaded machine, not a measure

fs::path instalador() { return caminhoWine(BRASAFORTE_INSTALADOR); }
fs::path instaladorNovo() { return caminhoWine(BRASAFORTE_INSTALADOR_NOVO); }
fs::path exeTeste() { return caminhoWine(BRASAFORTE_EXE_TESTE); }
fs::path exeNovo() { return caminhoWine(BRASAFORTE_EXE_NOVO); }

fs::path pastaConhecida(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  fs::path r;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p))) r = p;
  CoTaskMemFree(p);
  return r;
}
fs::path pastaInstalacao() { return pastaConhecida(FOLDERID_LocalAppData) / "Programs" / "Brasaforte"; }
fs::path pastaDados() { return pastaConhecida(FOLDERID_LocalAppData) / "Brasaforte"; }
fs::path atalhoMenu() { return pastaConhecida(FOLDERID_Programs) / "Brasaforte.lnk"; }
fs::path atalhoAreaDeTrabalho() { return pastaConhecida(FOLDERID_Desktop) / "Brasaforte.lnk"; }

std::string conteudo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void escrever(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

bool esperarAte(const std::function<bool()>& condicao) {
  const auto fim = std::chrono::steady_clock::now() + esperaLonga;
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return condicao();
}

// Runs a command line and waits for it; its exit status, or -1 when it could not start or hung.
long executar(std::wstring linha) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &status);
  else
    TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(status);
}

long instalarEmSilencio(const fs::path& setup) { return executar(L"\"" + setup.wstring() + L"\" /S"); }

// The record's values: text values as they are, DWORD values in decimal.
std::map<std::wstring, std::wstring> valoresDoRegistro() {
  std::map<std::wstring, std::wstring> r;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, chaveApps, 0, KEY_READ, &h) != ERROR_SUCCESS) return r;
  for (DWORD i = 0;; ++i) {
    wchar_t nome[256];
    DWORD n = 256, tipo = 0, bytes = 0;
    BYTE dados[4096];
    bytes = sizeof dados;
    if (RegEnumValueW(h, i, nome, &n, nullptr, &tipo, dados, &bytes) != ERROR_SUCCESS) break;
    if (tipo == REG_DWORD) {
      r[nome] = L"dword:" + std::to_wstring(*reinterpret_cast<DWORD*>(dados));
    } else {
      std::wstring t(reinterpret_cast<wchar_t*>(dados), bytes / sizeof(wchar_t));
      while (!t.empty() && t.back() == L'\0') t.pop_back();
      r[nome] = (tipo == REG_SZ ? L"" : L"tipo" + std::to_wstring(tipo) + L":") + t;
    }
  }
  RegCloseKey(h);
  return r;
}

bool registroExiste() {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, chaveApps, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

struct atalho {
  std::wstring alvo, argumentos, pasta, icone;
  int indiceIcone = -1;
};

// A shortcut as the shell reads it.
atalho lerAtalho(const fs::path& lnk) {
  atalho a;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return a;
  IPersistFile* arquivo = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo)))) {
    if (SUCCEEDED(arquivo->Load(lnk.c_str(), STGM_READ))) {
      wchar_t t[MAX_PATH * 2];
      if (SUCCEEDED(link->GetPath(t, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) a.alvo = t;
      if (SUCCEEDED(link->GetArguments(t, MAX_PATH * 2))) a.argumentos = t;
      if (SUCCEEDED(link->GetWorkingDirectory(t, MAX_PATH * 2))) a.pasta = t;
      if (SUCCEEDED(link->GetIconLocation(t, MAX_PATH * 2, &a.indiceIcone))) a.icone = t;
    }
    arquivo->Release();
  }
  link->Release();
  return a;
}

bool mesmoCaminho(const std::wstring& a, const fs::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool janelaDoLauncherAberta() { return FindWindowW(L"BrasaforteJanela", nullptr) != nullptr; }

class Instalador : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }

  // A fresh silent install of the 1.0.1 test launcher, with its checks of the result left to the test.
  void instalar() {
    ASSERT_FALSE(fs::exists(pastaInstalacao())) << "the prefix is not fresh";
    ASSERT_EQ(instalarEmSilencio(instalador()), 0);
    ASSERT_TRUE(fs::exists(pastaInstalacao() / "Brasaforte.exe"));
  }
};

TEST_F(Instalador, SilentInstallLeavesTheFilesBothShortcutsAndTheWholeRecord) {
  instalar();
  const auto pasta = pastaInstalacao();
  const auto exe = pasta / "Brasaforte.exe";
  EXPECT_EQ(conteudo(exe), conteudo(exeTeste())) << "the executable it carries";
  EXPECT_TRUE(fs::exists(pasta / "Desinstalar.exe"));
  EXPECT_FALSE(fs::exists(pasta / "launcher.ini")) << "a build without a community link writes none";

  for (const auto& lnk : {atalhoMenu(), atalhoAreaDeTrabalho()}) {
    SCOPED_TRACE(utf8(lnk.wstring()));
    ASSERT_TRUE(fs::exists(lnk));
    const auto a = lerAtalho(lnk);
    EXPECT_TRUE(mesmoCaminho(a.alvo, exe)) << utf8(a.alvo);
    EXPECT_EQ(a.argumentos, L"");
    EXPECT_TRUE(mesmoCaminho(a.pasta, pasta)) << utf8(a.pasta);
    EXPECT_TRUE(mesmoCaminho(a.icone, exe)) << utf8(a.icone);
    EXPECT_EQ(a.indiceIcone, 0);
  }

  auto valores = valoresDoRegistro();
  // The installed size, in KiB, is at least that of the executable.
  const auto tamanho = valores[L"EstimatedSize"];
  ASSERT_TRUE(tamanho.starts_with(L"dword:")) << utf8(tamanho);
  EXPECT_GE(std::stoull(tamanho.substr(6)) * 1024, fs::file_size(exe));
  valores.erase(L"EstimatedSize");
  const std::wstring desinstalar = L"\"" + (pasta / "Desinstalar.exe").wstring() + L"\"";
  const std::map<std::wstring, std::wstring> esperados{
      {L"DisplayName", L"Brasaforte"},
      {L"DisplayVersion", largo(BRASAFORTE_VERSAO_TEXTO)},
      {L"Publisher", L"Brasaforte"},
      {L"DisplayIcon", exe.wstring() + L",0"},
      {L"InstallLocation", pasta.wstring()},
      {L"UninstallString", desinstalar},
      {L"QuietUninstallString", desinstalar + L" /S"},
      {L"NoModify", L"dword:1"},
      {L"NoRepair", L"dword:1"},
      {L"URLInfoAbout", L"https://" BRASAFORTE_DOMINIO_LARGO L"/"},
  };
  EXPECT_EQ(valores, esperados);
}

// An install folder that is a file: the silent install
// fails with a non-zero status, the file is untouched, and no record or shortcut names a launcher that
// is not there.
TEST_F(Instalador, SilentInstallOntoAFileFailsAndLeavesNoRecordOrShortcut) {
  struct caso {
    const char* nome;
    fs::path ocupado;  // the regular file in the way
    std::wstring opcoes;
  };
  const caso casos[] = {
      {"the install folder is a file", pastaInstalacao(), L""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    escrever(c.ocupado, "dados do jogador");
    EXPECT_NE(executar(L"\"" + instalador().wstring() + L"\" /S" + c.opcoes), 0);
    EXPECT_EQ(conteudo(c.ocupado), "dados do jogador");
    EXPECT_FALSE(registroExiste()) << "installed into " << utf8(valoresDoRegistro()[L"InstallLocation"]);
    EXPECT_FALSE(fs::exists(atalhoMenu()));
    EXPECT_FALSE(fs::exists(atalhoAreaDeTrabalho()));
    fs::remove(c.ocupado);
  }
}

// The window of a process: the first visible top-level one.
HWND janelaDoProcesso(DWORD pid) {
  struct busca {
    DWORD pid;
    HWND achada = nullptr;
  } b{pid};
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* b = reinterpret_cast<busca*>(l);
        DWORD dono = 0;
        GetWindowThreadProcessId(h, &dono);
        if (dono != b->pid || !IsWindowVisible(h)) return TRUE;
        b->achada = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&b));
  return b.achada;
}

std::wstring textoDe(HWND h) {
  wchar_t t[2048];
  const int n = GetWindowTextW(h, t, 2048);
  return std::wstring(t, n > 0 ? n : 0);
}

TEST_F(Instalador, ShowsItsPagesInPortuguese) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + instalador().wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HWND janela = nullptr;
  std::vector<std::wstring> textos;
  // The welcome page is up once its button row has its texts.
  esperarAte([&] {
    janela = janelaDoProcesso(pi.dwProcessId);
    if (!janela) return false;
    textos.clear();
    EnumChildWindows(
        janela,
        [](HWND h, LPARAM l) -> BOOL {
          if (IsWindowVisible(h)) reinterpret_cast<std::vector<std::wstring>*>(l)->push_back(textoDe(h));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&textos));
    for (const auto& t : textos)
      if (t.starts_with(L"Bem-vindo")) return true;
    return false;
  });
  const auto titulo = janela ? textoDe(janela) : L"";
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_NE(janela, nullptr) << "no installer window appeared";

  EXPECT_EQ(titulo, L"Instalação do Brasaforte " + largo(BRASAFORTE_VERSAO_TEXTO));
  auto tem = [&](const std::wstring& procurado, bool inicio) {
    for (const auto& t : textos)
      if (inicio ? t.starts_with(procurado) : t == procurado) return true;
    return false;
  };
  std::string vistos;
  for (const auto& t : textos) vistos += "[" + utf8(t) + "] ";
  EXPECT_TRUE(tem(L"Bem-vindo", true)) << vistos;
  EXPECT_TRUE(tem(L"&Próximo >", false)) << vistos;
  EXPECT_TRUE(tem(L"Cancelar", false)) << vistos;
  EXPECT_TRUE(tem(L"O instalador guiará você durante a instalação do Brasaforte.", true)) << vistos;
}

struct controle {
  HWND h;
  std::wstring texto;
  bool visivel;
};

// Whether a control is a static bitmap control.
bool eBitmap(HWND h) {
  wchar_t classe[32] = {};
  GetClassNameW(h, classe, 32);
  return lstrcmpiW(classe, L"Static") == 0 && (GetWindowLongW(h, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

// The pixels of a bitmap, 32-bit BGRA, top row first.
std::vector<unsigned char> pixelsDe(HBITMAP b, int largura, int altura) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = largura;
  bi.bmiHeader.biHeight = -altura;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> px(static_cast<size_t>(largura) * altura * 4);
  HDC dc = GetDC(nullptr);
  const int linhas = GetDIBits(dc, b, 0, altura, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (linhas != altura) px.clear();
  return px;
}

// What the screen shows of a control's client area (the installer's bitmaps belong to its process, so
// they are read off the screen), as a bitmap of this process.
HBITMAP capturar(HWND h, int& largura, int& altura) {
  RECT r{};
  GetClientRect(h, &r);
  largura = r.right;
  altura = r.bottom;
  if (largura <= 0 || altura <= 0) return nullptr;
  POINT canto{0, 0};
  ClientToScreen(h, &canto);
  HDC origem = GetDC(nullptr);
  HDC memoria = CreateCompatibleDC(origem);
  HBITMAP b = CreateCompatibleBitmap(origem, largura, altura);
  HGDIOBJ antes = SelectObject(memoria, b);
  BitBlt(memoria, 0, 0, largura, altura, origem, canto.x, canto.y, SRCCOPY);
  SelectObject(memoria, antes);
  DeleteDC(memoria);
  ReleaseDC(nullptr, origem);
  return b;
}

// The share of pixels (0 to 1) where a shown bitmap differs clearly from the file's image loaded at the
// same size (the installer stretches its images to their controls); 1 when either cannot be read.
double diferencaDoArquivo(HWND controle, const fs::path& arquivo) {
  if (!eBitmap(controle)) return 1;
  int largura = 0, altura = 0;
  HBITMAP mostrado = capturar(controle, largura, altura);
  if (!mostrado) return 1;
  auto* esperado = static_cast<HBITMAP>(
      LoadImageW(nullptr, arquivo.c_str(), IMAGE_BITMAP, largura, altura, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  const auto a = pixelsDe(mostrado, largura, altura);
  const auto e = esperado ? pixelsDe(esperado, largura, altura) : std::vector<unsigned char>{};
  DeleteObject(mostrado);
  if (esperado) DeleteObject(esperado);
  if (a.empty() || a.size() != e.size()) return 1;
  size_t diferentes = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int(a[i + k]) - int(e[i + k])) > 48) {
        ++diferentes;
        break;
      }
  return double(diferentes) / double(a.size() / 4);
}

std::vector<controle> controlesDe(HWND janela) {
  std::vector<controle> r;
  EnumChildWindows(
      janela,
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<controle>*>(l)->push_back({h, textoDe(h), IsWindowVisible(h) != FALSE});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&r));
  return r;
}

const controle* comTexto(const std::vector<controle>& cs, const std::wstring& parte) {
  for (const auto& c : cs)
    if (c.visivel && c.texto.find(parte) != std::wstring::npos) return &c;
  return nullptr;
}

// The welcome page shows the crest's side image, and the next page the crest's header (both of
// resources/instalador): each shown image is much nearer to that file than to NSIS's stock artwork.
TEST_F(Instalador, PagesShowTheCrest) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + instalador().wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HWND janela = nullptr;
  // The visible bitmap that differs least from the file: on the welcome page the side image, on the
  // pages after it the header.
  struct comparacao {
    double nosso = 1, padrao = 0;
  };
  auto melhor = [&](const fs::path& arquivo, const fs::path& estoque) {
    comparacao r;
    for (const auto& c : controlesDe(janela))
      if (c.visivel && eBitmap(c.h)) {
        const double d = diferencaDoArquivo(c.h, arquivo);
        if (d < r.nosso) r = {d, diferencaDoArquivo(c.h, estoque)};
      }
    return r;
  };
  const auto lateral = caminhoWine(BRASAFORTE_LATERAL), cabecalho = caminhoWine(BRASAFORTE_CABECALHO);
  const auto lateralPadrao = caminhoWine(BRASAFORTE_NSIS_LATERAL), cabecalhoPadrao = caminhoWine(BRASAFORTE_NSIS_CABECALHO);
  comparacao naBoasVindas, noCabecalho;
  const bool viuBoasVindas = esperarAte([&] {
    janela = janelaDoProcesso(pi.dwProcessId);
    if (!janela || !comTexto(controlesDe(janela), L"Bem-vindo")) return false;
    return true;
  });
  // Read until painted (or until the wait gives up).
  if (viuBoasVindas)
    esperarAte([&] {
      naBoasVindas = melhor(lateral, lateralPadrao);
      return naBoasVindas.nosso < 0.2;
    });
  if (viuBoasVindas) {
    SendMessageW(janela, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(janela, IDOK)));
    esperarAte([&] {
      if (comTexto(controlesDe(janela), L"Bem-vindo")) return false;
      noCabecalho = melhor(cabecalho, cabecalhoPadrao);
      return noCabecalho.nosso < 0.2;
    });
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(viuBoasVindas) << "the welcome page never came";
  // Shares of the shown pixels unlike each file (stretching to the control blurs a few edges).
  EXPECT_LT(naBoasVindas.nosso, 0.2) << "welcome image vs lateral.bmp; vs NSIS's: " << naBoasVindas.padrao;
  EXPECT_GT(naBoasVindas.padrao, 2 * naBoasVindas.nosso) << "welcome image vs NSIS's; vs lateral.bmp: " << naBoasVindas.nosso;
  EXPECT_LT(noCabecalho.nosso, 0.2) << "header image vs cabecalho.bmp; vs NSIS's: " << noCabecalho.padrao;
  EXPECT_GT(noCabecalho.padrao, 2 * noCabecalho.nosso) << "header image vs NSIS's; vs cabecalho.bmp: " << noCabecalho.nosso;
}

// The rectangle of a control in screen coordinates.
RECT naTela(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// The height a static text control's wrapped lines take in its font and width, and the height it has.
std::pair<LONG, LONG> alturaDoTexto(HWND h) {
  RECT cliente{};
  GetClientRect(h, &cliente);
  RECT preciso{0, 0, cliente.right, 0};
  HDC dc = GetDC(h);
  auto* fonte = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  HGDIOBJ antes = fonte ? SelectObject(dc, fonte) : nullptr;
  const auto texto = textoDe(h);
  DrawTextW(dc, texto.c_str(), -1, &preciso, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  if (antes) SelectObject(dc, antes);
  ReleaseDC(h, dc);
  return {preciso.bottom, cliente.bottom};
}

// The visible top-level windows of a process.
std::vector<HWND> janelasDoProcesso(DWORD pid) {
  struct busca {
    DWORD pid;
    std::vector<HWND> achadas;
  } b{pid, {}};
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* b = reinterpret_cast<busca*>(l);
        DWORD dono = 0;
        GetWindowThreadProcessId(h, &dono);
        if (dono == b->pid && IsWindowVisible(h)) b->achadas.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&b));
  return b.achadas;
}

// Clicked through onto a path that is a file, the interactive install stops with a Portuguese message
// that names the folder, and writes no record and no shortcut.
TEST_F(Instalador, InteractiveInstallOntoAFileSaysWhy) {
  escrever(pastaInstalacao(), "dados do jogador");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring linha = L"\"" + instalador().wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  std::wstring mensagem, vistos;
  const bool avisou = esperarAte([&] {
    for (HWND h : janelasDoProcesso(pi.dwProcessId)) {
      const auto cs = controlesDe(h);
      if (const auto* m = comTexto(cs, L"Não foi possível instalar o Brasaforte")) {
        mensagem = m->texto;
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDOK)));
        return true;
      }
      HWND proximo = GetDlgItem(h, IDOK);
      if (proximo && IsWindowEnabled(proximo) && textoDe(proximo) != L"&Concluir") {
        vistos = textoDe(proximo);
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(proximo));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    }
    return false;
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // what the install would still do after the box
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(avisou) << "no message came; last button seen: " << utf8(vistos);
  EXPECT_NE(mensagem.find(pastaInstalacao().wstring()), std::wstring::npos) << utf8(mensagem);
  EXPECT_EQ(conteudo(pastaInstalacao()), "dados do jogador");
  EXPECT_FALSE(registroExiste());
  EXPECT_FALSE(fs::exists(atalhoMenu()));
  EXPECT_FALSE(fs::exists(atalhoAreaDeTrabalho()));
}

// The interactive install, clicked through with its default choices up to the finish page, with and
// without a registered runtime: without one the page says so and offers Microsoft's WebView2 page
// (ticked; "Concluir" opens it in the browser), and leaves "Abrir o Brasaforte agora" unticked. Either
// text is whole, above the check boxes.
TEST_F(Instalador, FinishPageTellsOfAMissingWebView2Runtime) {
  for (const bool comRuntime : {true, false}) {
    SCOPED_TRACE(comRuntime ? "runtime registered" : "no runtime");
    std::optional<semRuntime> sem;
    if (!comRuntime) sem.emplace();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring linha = L"\"" + instalador().wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND janela = nullptr;
    std::vector<controle> fim;
    // Next (and Install) pressed whenever enabled, until the button reads "Concluir".
    const bool chegou = esperarAte([&] {
      janela = janelaDoProcesso(pi.dwProcessId);
      if (!janela) return false;
      HWND proximo = GetDlgItem(janela, IDOK);
      if (!proximo) return false;
      fim = controlesDe(janela);
      if (textoDe(proximo) == L"&Concluir") return comTexto(fim, L"O Brasaforte foi instalado") != nullptr;
      // A finished install moves on to the finish page by itself: a click then could land on "Concluir".
      if (comTexto(fim, L"Completado")) return false;
      if (IsWindowEnabled(proximo)) {
        SendMessageW(janela, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(proximo));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      return false;
    });
    std::string vistos;
    for (const auto& c : fim) vistos += c.visivel ? "[" + utf8(c.texto) + "] " : "";
    const auto* pagina = comTexto(fim, L"Abrir a página do Microsoft Edge WebView2 Runtime");
    const auto* abrir = comTexto(fim, L"Abrir o Brasaforte agora");
    if (chegou) {
      EXPECT_EQ(comTexto(fim, L"não tem o Microsoft Edge WebView2 Runtime") != nullptr, !comRuntime) << vistos;
      EXPECT_EQ(pagina != nullptr, !comRuntime) << vistos;
      ASSERT_NE(abrir, nullptr) << vistos;
      EXPECT_EQ(SendMessageW(abrir->h, BM_GETCHECK, 0, 0), comRuntime ? BST_CHECKED : BST_UNCHECKED);
      if (pagina) {
        EXPECT_EQ(SendMessageW(pagina->h, BM_GETCHECK, 0, 0), BST_CHECKED);
      }
      const auto* texto = comTexto(fim, L"O Brasaforte foi instalado");
      ASSERT_NE(texto, nullptr) << vistos;
      const auto [precisa, tem] = alturaDoTexto(texto->h);
      EXPECT_LE(precisa, tem) << "the finish text is cut: " << utf8(texto->texto);
      for (const auto* caixa : {abrir, pagina})
        if (caixa) {
          EXPECT_LE(naTela(texto->h).bottom, naTela(caixa->h).top) << "the text runs under " << utf8(caixa->texto);
        }
    }
    if (chegou && !comRuntime) {
      // "Concluir": the page opens through the shell, which under Wine ends at the recording xdg-open.
      wchar_t xdg[MAX_PATH * 4];
      const DWORD n = GetEnvironmentVariableW(L"BRASAFORTE_XDG_REGISTRO", xdg, MAX_PATH * 4);
      ASSERT_GT(n, 0u) << "needs the recording xdg-open of com_site.sh";
      const fs::path registroXdg(std::wstring(xdg, n));
      SendMessageW(janela, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(janela, IDOK)));
      EXPECT_TRUE(esperarAte([&] {
        return conteudo(registroXdg).find("microsoft-edge/webview2") != std::string::npos;
      })) << conteudo(registroXdg);
    }
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(chegou) << "the finish page never came; last seen: " << vistos;
  }
}

TEST_F(Instalador, OperatorBuildWritesTheCommunityLinkIntoLauncherIni) {
  ASSERT_EQ(instalarEmSilencio(instaladorNovo()), 0);
  EXPECT_EQ(conteudo(pastaInstalacao() / "launcher.ini"),
            "# link da comunidade (escrito pelo instalador)\r\ndiscord = " BRASAFORTE_DISCORD_INSTALADOR "\r\n");
  EXPECT_EQ(valoresDoRegistro()[L"DisplayVersion"], L"1.0.2");
}

// Over an install whose launcher is open, with the player's launcher.ini and data: the launcher is
// asked to close, the executable and the record's version are the new ones, launcher.ini and the data
// are untouched (the new build's own community link does not replace the player's file).
TEST_F(Instalador, UpgradeClosesTheLauncherAndKeepsLauncherIniAndPlayerData) {
  instalar();
  const auto pasta = pastaInstalacao();
  const std::string ini = "discord = https://discord.gg/minha-guilda\n";
  escrever(pasta / "launcher.ini", ini);
  escrever(pastaDados() / "webview-jogo" / "Default" / "Cookies", "login do jogador");

  registro reg;  // no scenario: the launcher's window stays open until someone closes it
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const auto exe = pasta / "Brasaforte.exe";
  std::wstring linha = L"\"" + exe.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, pasta.c_str(), &si, &pi));
  const bool aberta = esperarAte(janelaDoLauncherAberta);
  if (aberta) {
    EXPECT_EQ(instalarEmSilencio(instaladorNovo()), 0);
  }
  const bool fechou = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  if (!fechou) TerminateProcess(pi.hProcess, 99);
  DWORD status = 99;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(aberta) << "the installed launcher opened no window";
  EXPECT_TRUE(fechou) << "the installer did not close the running launcher";
  EXPECT_EQ(status, 0u);

  EXPECT_EQ(conteudo(exe), conteudo(exeNovo()));
  EXPECT_EQ(conteudo(pasta / "launcher.ini"), ini);
  EXPECT_EQ(conteudo(pastaDados() / "webview-jogo" / "Default" / "Cookies"), "login do jogador");
  EXPECT_EQ(valoresDoRegistro()[L"DisplayVersion"], L"1.0.2");
  EXPECT_TRUE(fs::exists(atalhoMenu()));
}

TEST_F(Instalador, SilentUninstallRemovesWhatItInstalledAndKeepsPlayerData) {
  instalar();
  const auto pasta = pastaInstalacao();
  for (const char* nome : {"launcher.ini", "Brasaforte.exe.old", "Brasaforte.exe.new"}) escrever(pasta / nome, "x");
  escrever(pastaDados() / "webview" / "Default" / "Preferences", "{}");
  const auto comando = valoresDoRegistro()[L"QuietUninstallString"];
  ASSERT_FALSE(comando.empty());
  // The uninstaller runs from a copy in the temporary folder and returns at once: wait for its work.
  EXPECT_EQ(executar(comando), 0);
  EXPECT_TRUE(esperarAte([&] { return !fs::exists(pasta) && !registroExiste(); }))
      << "still there: " << (fs::exists(pasta) ? "the install folder " : "") << (registroExiste() ? "the record" : "");
  EXPECT_FALSE(fs::exists(atalhoMenu()));
  EXPECT_FALSE(fs::exists(atalhoAreaDeTrabalho()));
  EXPECT_EQ(conteudo(pastaDados() / "webview" / "Default" / "Preferences"), "{}") << "silent mode keeps the data";
}

// The uninstaller's windows: the visible top-level ones whose title begins with `titulo` (its pages add
// ": Confirmação" and the like).
std::vector<HWND> janelasComTitulo(const std::wstring& titulo) {
  struct busca {
    const std::wstring* titulo;
    std::vector<HWND> achadas;
  } b{&titulo, {}};
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* b = reinterpret_cast<busca*>(l);
        if (IsWindowVisible(h) && textoDe(h).starts_with(*b->titulo)) b->achadas.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&b));
  return b.achadas;
}

// The interactive uninstall asks about the player's data with "Não" as the default answer; each answer
// does what it says.
TEST_F(Instalador, UninstallAsksAboutPlayerDataAndKeepsItByDefault) {
  const struct {
    const char* caso;
    int resposta;
    bool dadosFicam;
  } casos[] = {{"Não", IDNO, true}, {"Sim", IDYES, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    instalar();
    escrever(pastaDados() / "webview-jogo" / "Default" / "Cookies", "login do jogador");
    const auto desinstalar = pastaInstalacao() / "Desinstalar.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring linha = L"\"" + desinstalar.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The uninstaller runs from its copy in the temporary folder: its windows are found by title.
    HWND pergunta = nullptr;
    std::string vistos;
    esperarAte([&] {
      for (HWND h : janelasComTitulo(L"Desinstalação do Brasaforte")) {
        const auto cs = controlesDe(h);
        if (comTexto(cs, L"Remover também os dados do Brasaforte")) {
          pergunta = h;
          return true;
        }
        HWND botao = GetDlgItem(h, IDOK);
        vistos = utf8(textoDe(botao));
        if (botao && IsWindowEnabled(botao) && textoDe(botao) == L"&Desinstalar")
          SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(botao));
      }
      return false;
    });
    ASSERT_NE(pergunta, nullptr) << "the question never came; the uninstaller's button read " << vistos;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(pergunta, nullptr), &gui);
    const auto estilo = [&](int id) { return GetWindowLongW(GetDlgItem(pergunta, id), GWL_STYLE) & 0x0F; };
    // Enter answers with the focused default button: "Não" (the button's label is the system's own).
    EXPECT_EQ(GetDlgCtrlID(gui.hwndFocus), IDNO) << "the default answer keeps the data";
    EXPECT_EQ(estilo(IDNO), BS_DEFPUSHBUTTON);
    EXPECT_EQ(estilo(IDYES), BS_PUSHBUTTON);
    SendMessageW(pergunta, WM_COMMAND, MAKEWPARAM(c.resposta, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(pergunta, c.resposta)));
    EXPECT_TRUE(esperarAte([&] {
      return !fs::exists(pastaInstalacao()) && !registroExiste() && fs::exists(pastaDados()) == c.dadosFicam;
    }));
    EXPECT_EQ(fs::exists(pastaDados() / "webview-jogo" / "Default" / "Cookies"), c.dadosFicam);
    // Its last page closes with its button.
    EXPECT_TRUE(esperarAte([] {
      for (HWND h : janelasComTitulo(L"Desinstalação do Brasaforte")) {
        HWND botao = GetDlgItem(h, IDOK);
        if (botao && IsWindowEnabled(botao))
          SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(botao));
      }
      return janelasComTitulo(L"Desinstalação do Brasaforte").empty();
    }));
  }
}

fs::path pastaSite() {
  wchar_t p[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"BRASAFORTE_SITE_PASTA", p, MAX_PATH * 4);
  return n ? fs::path(std::wstring(p, n)) : fs::path();
}

// What the stand-in saw of the launchers' pages, for a failure's message.
std::string visto(const registro& reg) {
  std::string t;
  for (const auto& r : reg.todos()) {
    const auto tipo = r.value("tipo", "");
    if (tipo == "avaliar" || tipo == "fechando" || tipo == "navegar" || tipo == "falha")
      t += "\n  " + tipo + " " + r.value("texto", r.value("url", ""));
  }
  return t;
}

// The shortcut's target, started as the shell would start it, finds 1.0.2 on the site, installs it in
// place and restarts; the restarted launcher brings the record up to its version.
TEST_F(Instalador, InstalledLauncherUpdatesItselfAndItsRecord) {
  const auto site = pastaSite();
  if (site.empty()) GTEST_SKIP() << "needs the stand-in site of com_site.sh";
  instalar();
  const auto digesto = brasaforte::sha256Arquivo(exeNovo());
  ASSERT_TRUE(digesto) << digesto.error();
  fs::create_directories(site / "downloads");
  fs::copy_file(exeNovo(), site / "downloads" / "Brasaforte-1.0.2.exe", fs::copy_options::overwrite_existing);
  const std::string url = "https://" BRASAFORTE_DOMINIO_TEXTO "/downloads/Brasaforte-1.0.2.exe";
  escrever(site / "launcher" / "versao.json",
           R"({"versao": "1.0.2", "url": ")" + url + R"(", "sha256": ")" + *digesto + R"("})");

  const auto alvo = lerAtalho(atalhoAreaDeTrabalho());
  ASSERT_FALSE(alvo.alvo.empty());
  registro reg("pagina-atualizacao");
  const auto s = rodar(alvo.alvo, alvo.argumentos, {});
  ASSERT_TRUE(s.terminou);
  EXPECT_EQ(s.status, 0u);
  // The restarted launcher has brought the record up to its version, checked again, found nothing newer
  // and closed (the stand-in closes a launcher on that final event).
  EXPECT_TRUE(esperarAte([&] {
    return valoresDoRegistro()[L"DisplayVersion"] == L"1.0.2" && !reg.doTipo("fechando").empty();
  })) << "DisplayVersion "
      << utf8(valoresDoRegistro()[L"DisplayVersion"]) << "; the stand-in saw: " << visto(reg);
  // The stand-in page also pressed JOGAR in both launchers: their game windows are closed here.
  esperarAte([] {
    if (HWND h = FindWindowW(L"BrasaforteJanela", nullptr)) PostMessageW(h, WM_CLOSE, 0, 0);
    return !janelaDoLauncherAberta();
  });
  EXPECT_EQ(conteudo(pastaInstalacao() / "Brasaforte.exe"), conteudo(exeNovo()));
  bool baixou = false;
  for (const auto& a : reg.doTipo("avaliar"))
    baixou = baixou || a.value("texto", "").find("onAtualizacao(\"baixando\",\"1.0.2\"") != std::string::npos;
  EXPECT_TRUE(baixou);
}

}  // namespace
