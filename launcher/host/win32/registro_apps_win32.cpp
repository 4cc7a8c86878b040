// Windows: the installer's record under HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brasaforte.
// Reads its InstallLocation and writes its DisplayVersion; opens the key, never creates it.
#include "registro_apps.hpp"

#include <windows.h>

#include <string>

#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

constexpr const wchar_t* chaveApps = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brasaforte";

class chave {
 public:
  chave() = default;
  chave(const chave&) = delete;
  chave& operator=(const chave&) = delete;
  ~chave() {
    if (h_) RegCloseKey(h_);
  }
  HKEY* receber() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// A text value, without the terminator it may be stored with; empty when missing or not text.
std::wstring lerTexto(HKEY h, const wchar_t* nome) {
  DWORD tipo = 0, bytes = 0;
  if (RegQueryValueExW(h, nome, nullptr, &tipo, nullptr, &bytes) != ERROR_SUCCESS || tipo != REG_SZ || bytes == 0)
    return {};
  std::wstring texto(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(h, nome, nullptr, &tipo, reinterpret_cast<BYTE*>(texto.data()), &bytes) != ERROR_SUCCESS)
    return {};
  texto.resize(bytes / sizeof(wchar_t));
  while (!texto.empty() && texto.back() == L'\0') texto.pop_back();
  return texto;
}

// Folder names as Windows compares them: letter case ignored, a trailing separator ignored.
std::wstring comparavel(std::wstring p) {
  while (p.size() > 1 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

bool mesmaPasta(const std::wstring& a, const std::wstring& b) {
  const auto x = comparavel(a), y = comparavel(b);
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

void anotarVersaoInstalada(const std::filesystem::path& exe, std::string_view versao) {
  chave h;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, chaveApps, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, h.receber()) != ERROR_SUCCESS)
    return;
  // A copy of the launcher elsewhere (a download, a second folder) leaves the installed one's record alone.
  if (!mesmaPasta(lerTexto(h.get(), L"InstallLocation"), exe.parent_path().wstring())) return;
  const auto texto = largo(versao);
  if (lerTexto(h.get(), L"DisplayVersion") == texto) return;
  RegSetValueExW(h.get(), L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(texto.c_str()),
                 static_cast<DWORD>((texto.size() + 1) * sizeof(wchar_t)));
}

}  // namespace brasaforte
