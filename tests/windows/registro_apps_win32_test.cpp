// The launcher's update of its installer's record (HKCU ...\Uninstall\Brasaforte) against the real
// registry of the test prefix: which record it changes, and that it never makes one.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "registro_apps.hpp"

namespace brasaforte {
namespace {

// Both tests and all three helpers work on this one per-user key, so a record left by one test is
// visible to the next; each test therefore deletes it, before its check or after its cases.
constexpr const wchar_t* chaveApps = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brasaforte";

// Gives nullopt when the key or the value is absent, is not a REG_SZ, or does not fit the
// 256-character buffer.
std::optional<std::wstring> lerVersao() {
  wchar_t t[256];
  DWORD bytes = sizeof t;
  if (RegGetValueW(HKEY_CURRENT_USER, chaveApps, L"DisplayVersion", RRF_RT_REG_SZ, nullptr, t, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(t);
}

void apagarRegistro() { RegDeleteTreeW(HKEY_CURRENT_USER, chaveApps); }

// Returns void because ASSERT_EQ needs it; a failed assertion leaves this helper only, and the
// calling test goes on.
void criarRegistro(const std::wstring& pasta, const std::wstring& versao) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, chaveApps, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null: "1.0.1" takes (5 + 1) * 2 = 12.
  RegSetValueExW(h, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(pasta.c_str()),
                 static_cast<DWORD>((pasta.size() + 1) * sizeof(wchar_t)));
  RegSetValueExW(h, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(versao.c_str()),
                 static_cast<DWORD>((versao.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

TEST(RegistroAppsWin32, CreatesNoRecord) {
  apagarRegistro();
  anotarVersaoInstalada(L"C:\\users\\x\\AppData\\Local\\Programs\\Brasaforte\\Brasaforte.exe", "1.0.2");
  EXPECT_FALSE(lerVersao().has_value());
}

TEST(RegistroAppsWin32, UpdatesOnlyTheRecordOfItsOwnFolder) {
  const struct {
    const char* caso;
    const wchar_t* instalacao;  // the record's InstallLocation
    const wchar_t* exe;         // the running executable
    const wchar_t* depois;      // DisplayVersion afterwards
  } casos[] = {
      {"its own folder", L"C:\\Jogos\\João\\Brasaforte", L"C:\\Jogos\\João\\Brasaforte\\Brasaforte.exe", L"1.0.2"},
      {"letter case and a trailing separator", L"c:\\JOGOS\\joão\\brasaforte\\",
       L"C:\\Jogos\\João\\Brasaforte\\Brasaforte.exe", L"1.0.2"},
      {"a copy elsewhere", L"C:\\Jogos\\João\\Brasaforte", L"C:\\Downloads\\Brasaforte.exe", L"1.0.1"},
      {"a sub-folder of the install", L"C:\\Jogos\\João\\Brasaforte",
       L"C:\\Jogos\\João\\Brasaforte\\velho\\Brasaforte.exe", L"1.0.1"},
      {"a record without a folder", L"", L"C:\\Jogos\\João\\Brasaforte\\Brasaforte.exe", L"1.0.1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Opens the key if it exists and overwrites both values, so the 1.0.2 left by the second case
    // is back to 1.0.1 before the third expects no change.
    criarRegistro(c.instalacao, L"1.0.1");
    anotarVersaoInstalada(c.exe, "1.0.2");
    // A vanished record shows up as "(nenhum)", which matches no expected version.
    EXPECT_EQ(lerVersao().value_or(L"(nenhum)"), c.depois);
  }
  apagarRegistro();
}

}  // namespace
}  // namespace brasaforte
