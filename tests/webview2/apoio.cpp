// The WebView2 host tests' shared helpers (apoio.hpp), and the registration of the stand-in runtime for
// the whole run.
#include "apoio.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "carregador_webview2_win32.hpp"

namespace teste {

// Converts in two passes: the first call gets no buffer and only returns the byte count, the
// second fills a string of that size. The length is passed explicitly, so no terminator is counted
// or appended. For L"ação", 4 units become 6 bytes, since ç and ã take two each. Empty input
// leaves early because the Win32 call fails on a length of zero.
std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring largo(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Under Wine's default mapping, drive Z: is the Unix root, so "/tmp/x" becomes Z:\tmp\x. The
// argument must be absolute: without the leading slash the result would be relative to the current
// directory of Z:.
std::filesystem::path caminhoWine(const std::string& linux) {
  std::wstring w = L"Z:" + largo(linux);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return std::filesystem::path(w);
}

std::filesystem::path pastaSubstituto() { return caminhoWine(BRASAFORTE_RUNTIME_SUBSTITUTO); }

namespace {

// Returns false if the key or value is missing, or if the data exceeds the 4096-byte buffer; valor
// is then left untouched. visao adds the registry view flag to the access rights.
bool ler(HKEY raiz, REGSAM visao, std::wstring& valor) {
  HKEY chave = nullptr;
  if (RegOpenKeyExW(raiz, brasaforte::chaveRuntimeWebView2, 0, KEY_QUERY_VALUE | visao, &chave) != ERROR_SUCCESS)
    return false;
  wchar_t texto[2048];
  DWORD bytes = sizeof texto, tipo = 0;
  const bool ok = RegQueryValueExW(chave, brasaforte::valorRuntimeWebView2, nullptr, &tipo,
                                   reinterpret_cast<BYTE*>(texto), &bytes) == ERROR_SUCCESS;
  RegCloseKey(chave);
  if (!ok) return false;
  // The registry reports bytes, usually with the stored terminator included: "abc" comes back as 8
  // bytes, so 4 units, and the loop below trims it to 3.
  valor.assign(texto, bytes / sizeof(wchar_t));
  while (!valor.empty() && valor.back() == L'\0') valor.pop_back();
  return true;
}

// Creates the key when it is missing. ASSERT_EQ leaves the function with a bare return, so this
// helper has to stay void, and a failure ends only this call, not the caller.
void escrever(HKEY raiz, REGSAM visao, const std::wstring& valor) {
  HKEY chave = nullptr;
  ASSERT_EQ(RegCreateKeyExW(raiz, brasaforte::chaveRuntimeWebView2, 0, nullptr, 0, KEY_SET_VALUE | visao, nullptr,
                            &chave, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(chave, brasaforte::valorRuntimeWebView2, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                 static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(chave);
}

// Deletes only the value and keeps the key; a missing key counts as already done.
void apagar(HKEY raiz, REGSAM visao) {
  HKEY chave = nullptr;
  if (RegOpenKeyExW(raiz, brasaforte::chaveRuntimeWebView2, 0, KEY_SET_VALUE | visao, &chave) != ERROR_SUCCESS) return;
  RegDeleteValueW(chave, brasaforte::valorRuntimeWebView2);
  RegCloseKey(chave);
}

// The machine hive is listed once per registry view, because 32-bit and 64-bit processes can see
// different keys there. semRuntime walks this table for both the path and the version value.
const struct {
  HKEY raiz;
  REGSAM visao;
} lugares[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_CURRENT_USER, 0}};

}  // namespace

valorRuntime::valorRuntime(HKEY raiz, REGSAM visao, const std::wstring& pasta) : raiz_(raiz), visao_(visao) {
  // The old value must be read before the write below, or the destructor would put back the test's
  // own value.
  tinha_ = ler(raiz, visao, antes_);
  escrever(raiz, visao, pasta);
}

valorRuntime::~valorRuntime() {
  if (tinha_)
    escrever(raiz_, visao_, antes_);
  else
    apagar(raiz_, visao_);
}

namespace {

// Like ler, but for a given key and name, and it also hands back the value's type so that a
// restore can write the same one.
bool lerQualquer(HKEY raiz, REGSAM visao, const std::wstring& caminho, const std::wstring& nome, std::wstring& valor,
                 DWORD& tipo) {
  HKEY chave = nullptr;
  if (RegOpenKeyExW(raiz, caminho.c_str(), 0, KEY_QUERY_VALUE | visao, &chave) != ERROR_SUCCESS) return false;
  wchar_t texto[2048];
  DWORD bytes = sizeof texto;
  const bool ok = RegQueryValueExW(chave, nome.c_str(), nullptr, &tipo, reinterpret_cast<BYTE*>(texto), &bytes) ==
                  ERROR_SUCCESS;
  RegCloseKey(chave);
  if (!ok) return false;
  valor.assign(texto, bytes / sizeof(wchar_t));
  while (!valor.empty() && valor.back() == L'\0') valor.pop_back();
  return true;
}

void escreverQualquer(HKEY raiz, REGSAM visao, const std::wstring& caminho, const std::wstring& nome,
                      const std::wstring& valor, DWORD tipo) {
  HKEY chave = nullptr;
  ASSERT_EQ(RegCreateKeyExW(raiz, caminho.c_str(), 0, nullptr, 0, KEY_SET_VALUE | visao, nullptr, &chave, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(chave, nome.c_str(), 0, tipo, reinterpret_cast<const BYTE*>(valor.c_str()),
                 static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(chave);
}

}  // namespace

valorRegistro::valorRegistro(HKEY raiz, REGSAM visao, std::wstring chave, std::wstring nome, const std::wstring& valor,
                             DWORD tipo)
    : raiz_(raiz), visao_(visao), chave_(std::move(chave)), nome_(std::move(nome)) {
  // The chave and nome parameters have been moved from by now, so only the members may be used
  // here.
  tinha_ = lerQualquer(raiz_, visao_, chave_, nome_, antes_, tipoAntes_);
  escreverQualquer(raiz_, visao_, chave_, nome_, valor, tipo);
}

valorRegistro::~valorRegistro() {
  if (tinha_) {
    escreverQualquer(raiz_, visao_, chave_, nome_, antes_, tipoAntes_);
    return;
  }
  HKEY chave = nullptr;
  if (RegOpenKeyExW(raiz_, chave_.c_str(), 0, KEY_SET_VALUE | visao_, &chave) != ERROR_SUCCESS) return;
  RegDeleteValueW(chave, nome_.c_str());
  RegCloseKey(chave);
}

variavelAmbiente::variavelAmbiente(const wchar_t* nome, const wchar_t* valor) : nome_(nome) {
  wchar_t v[4096];
  const DWORD n = GetEnvironmentVariableW(nome, v, 4096);
  // On success n excludes the terminator; when the buffer is too small it is the required size
  // instead, and v holds nothing usable. Zero means unset or empty, and both are treated as not
  // present.
  tinha_ = n > 0 && n < 4096;
  if (tinha_) antes_.assign(v, n);
  SetEnvironmentVariableW(nome, valor);
}

// A null value removes the variable, which is how one that was not present before is put back.
variavelAmbiente::~variavelAmbiente() { SetEnvironmentVariableW(nome_.c_str(), tinha_ ? antes_.c_str() : nullptr); }

semRuntime::semRuntime() {
  for (const auto& l : lugares) {
    std::wstring pv;
    DWORD tipo = 0;
    // Written empty rather than removed, so that what was there comes back: empty means none.
    if (lerQualquer(l.raiz, l.visao, brasaforte::chaveVersaoWebView2, brasaforte::valorVersaoWebView2, pv, tipo))
      semVersao_.push_back(std::make_unique<valorRegistro>(l.raiz, l.visao, brasaforte::chaveVersaoWebView2,
                                                           brasaforte::valorVersaoWebView2, L""));
  }
  for (const auto& l : lugares) {
    std::wstring v;
    // Only places that held a value are remembered, so the destructor writes back to those and
    // leaves the others without one.
    if (ler(l.raiz, l.visao, v)) guardados_.push_back({l.raiz, l.visao, v});
    apagar(l.raiz, l.visao);
  }
}

// The version values come back after this body, when semVersao_ is destroyed and each
// valorRegistro in it restores its own.
semRuntime::~semRuntime() {
  for (const auto& g : guardados_) escrever(g.raiz, g.visao, g.valor);
}

// arquivo_ is built from pasta_, so pasta_ has to be declared before it in the class. Processes
// started while this object lives inherit both variables.
registro::registro(const std::string& roteiro) : arquivo_(pasta_.caminho() / "registro.jsonl") {
  SetEnvironmentVariableW(L"BRASAFORTE_SUBSTITUTO_REGISTRO", arquivo_.c_str());
  // An empty script removes the variable, so one left from earlier cannot leak in. The temporary
  // from largo lives until the call ends.
  SetEnvironmentVariableW(L"BRASAFORTE_SUBSTITUTO_ROTEIRO", roteiro.empty() ? nullptr : largo(roteiro).c_str());
}

registro::~registro() {
  SetEnvironmentVariableW(L"BRASAFORTE_SUBSTITUTO_REGISTRO", nullptr);
  SetEnvironmentVariableW(L"BRASAFORTE_SUBSTITUTO_ROTEIRO", nullptr);
}

// Reads the file anew on each call, so later calls see lines added since. A file that does not
// exist yet gives an empty list, while a half-written line makes parse throw.
std::vector<nlohmann::json> registro::todos() const {
  std::vector<nlohmann::json> linhas;
  std::ifstream f(arquivo_, std::ios::binary);
  std::string linha;
  while (std::getline(f, linha))
    if (!linha.empty()) linhas.push_back(nlohmann::json::parse(linha));
  return linhas;
}

std::vector<nlohmann::json> registro::doTipo(const std::string& tipo) const {
  std::vector<nlohmann::json> r;
  for (auto& l : todos())
    if (l.value("tipo", "") == tipo) r.push_back(l);
  return r;
}

// Gives a null json value when no record has this type.
nlohmann::json registro::ultimo(const std::string& tipo) const {
  auto r = doTipo(tipo);
  return r.empty() ? nlohmann::json() : r.back();
}

saidaProcesso rodar(const std::filesystem::path& exe, const std::wstring& argumentos,
                    const std::vector<std::wstring>& ambiente) {
  // The child's environment: this one's, with the given variables set.
  std::vector<std::pair<std::wstring, std::wstring>> antes;
  for (const auto& a : ambiente) {
    // Each entry has the form NAME=value and is split at the first equals sign, so "A=b=c" sets A
    // to "b=c".
    const auto igual = a.find(L'=');
    const std::wstring nome = a.substr(0, igual);
    wchar_t v[4096];
    const DWORD n = GetEnvironmentVariableW(nome.c_str(), v, 4096);
    // The one-character string \x01 marks a variable that was unset or empty, so that the restore
    // below removes it.
    antes.emplace_back(nome, n > 0 && n < 4096 ? std::wstring(v, n) : std::wstring(L"\x01"));
    SetEnvironmentVariableW(nome.c_str(), a.substr(igual + 1).c_str());
  }
  // The quotes keep a path with spaces together as the first argument. argumentos is appended as
  // it stands, so the caller does any quoting inside it.
  std::wstring linha = L"\"" + exe.wstring() + L"\"" + (argumentos.empty() ? L"" : L" " + argumentos);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  saidaProcesso s;
  // CreateProcessW may write to the command line buffer, hence the mutable data(). The null
  // environment makes the child copy this process's one, which is why the variables were set here
  // first.
  const bool ok = CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 exe.parent_path().c_str(), &si, &pi);
  // The child has its own copy once it is created, so the old values can return before the wait,
  // and also when creation failed.
  for (const auto& [nome, valor] : antes)
    SetEnvironmentVariableW(nome.c_str(), valor == L"\x01" ? nullptr : valor.c_str());
  EXPECT_TRUE(ok) << "CreateProcessW " << GetLastError();
  if (!ok) return s;
  // A hang guard, not a measure: a launcher that never ends is ended here and the test fails.
  s.terminou = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  if (!s.terminou) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &s.status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return s;
}

namespace {

// The stand-in is the runtime of this run: registered per user, as a per-user install would be.
class runtimeDoTeste : public ::testing::Environment {
 public:
  void SetUp() override {
    valor_ = std::make_unique<valorRuntime>(HKEY_CURRENT_USER, 0, pastaSubstituto().wstring());
    versao_ = std::make_unique<valorRegistro>(HKEY_CURRENT_USER, 0, brasaforte::chaveVersaoWebView2,
                                              brasaforte::valorVersaoWebView2, BRASAFORTE_WEBVIEW2_ALVO);
  }
  // Undoes SetUp in reverse order, while the run is still ending in an orderly way, rather than
  // leaving it to the environment's destruction.
  void TearDown() override {
    versao_.reset();
    valor_.reset();
  }

 private:
  std::unique_ptr<valorRuntime> valor_;
  std::unique_ptr<valorRegistro> versao_;
};

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] auto* const registrado = ::testing::AddGlobalTestEnvironment(new runtimeDoTeste);

}  // namespace

// Runs the calling thread's message loop until feito returns true, or gives up with false after
// two minutes. The condition is tested first, so one that already holds returns without
// dispatching anything.
bool bombearAte(const std::function<bool()>& feito) {
  const ULONGLONG fim = GetTickCount64() + 120000;
  MSG m;
  while (!feito()) {
    if (GetTickCount64() > fim) return false;
    // With no handles this waits only for messages, for at most 50 ms, so feito is tested again
    // even when none arrive.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    // The queue is emptied fully, because the wait above does not wake for messages that an
    // earlier peek already saw and left behind.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return true;
}

}  // namespace teste
