// Text conversions of texto_win32.hpp through MultiByteToWideChar / WideCharToMultiByte.
#include "texto_win32.hpp"

#include <windows.h>

namespace brasaforte {

std::wstring largo(std::string_view utf8) {
  if (utf8.empty()) return {};
  // This first call only measures. The explicit length means no terminator is needed or counted:
  // "João" is 5 bytes in, 4 units out. A result of 0 yields an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string estreito(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Measured first, then filled, as in largo. CP_UTF8 requires the last two arguments to be null.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::filesystem::path caminhoUtf8(std::string_view utf8) { return std::filesystem::path(largo(utf8)); }

std::string utf8DoCaminho(const std::filesystem::path& p) { return estreito(p.native()); }

std::string textoErroSistema(unsigned long codigo) {
  wchar_t* bruto = nullptr;
  // The system allocates the buffer and stores its address in bruto, hence the cast and the
  // LocalFree once the text is copied.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&bruto), 0, nullptr);
  std::string texto = n ? estreito({bruto, n}) : std::string();
  if (bruto) LocalFree(bruto);
  // "Falha.\r\n" becomes "Falha." plus two spaces, then "Falha".
  for (char& c : texto)
    if (c == '\r' || c == '\n') c = ' ';
  while (!texto.empty() && (texto.back() == ' ' || texto.back() == '.')) texto.pop_back();
  // Tested after trimming, so a message of only spaces and dots also gets the numbered text.
  return texto.empty() ? "erro do sistema " + std::to_string(codigo) : texto;
}

}  // namespace brasaforte
