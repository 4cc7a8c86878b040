// Windows backend of processo.hpp: CreateProcessW with the null device as the three standard streams
// (the only handles the child inherits), and a PATH + PATHEXT search. Touches only the process table and
// the file system (read-only).
#include <windows.h>

#include <cwchar>
#include <memory>

#include "heranca_win32.hpp"
#include "linha_comando.hpp"
#include "processo.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

// The first call returns the size with the terminator, the second the length without it, so m < n
// on success. If the variable grew in between, m is not below n and the result is empty, as for an
// unset one.
std::wstring variavel(const wchar_t* nome) {
  const DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(nome, v.data(), n);
  v.resize(m < n ? m : 0);
  return v;
}

// "C:\x" or "\\servidor\x": never a path that hangs off the current folder or the current drive.
bool absoluto(std::wstring_view p) {
  return (p.size() >= 3 && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/')) ||
         (p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/'));
}

bool arquivoComum(const std::wstring& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Changes ASCII letters only, which is enough to match extensions such as .exe and .EXE; other
// letters stay as they are.
std::wstring maiusculas(std::wstring s) {
  for (auto& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// `pasta` matters only for ERROR_DIRECTORY, where the working folder is at fault and not the
// program.
std::string textoDoErro(DWORD e, const std::filesystem::path& programa, const std::filesystem::path& pasta) {
  const std::string p = utf8DoCaminho(programa);
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return "arquivo não encontrado: " + p;
    case ERROR_PATH_NOT_FOUND: return "caminho não encontrado: " + p;
    case ERROR_ACCESS_DENIED: return "permissão negada: " + p;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return "não é um programa executável: " + p;
    case ERROR_DIRECTORY: return "não foi possível entrar na pasta " + utf8DoCaminho(pasta);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_NO_SYSTEM_RESOURCES: return "o sistema não tem recursos para iniciar " + p;
    default: return "falha ao iniciar " + p + " (" + textoErroSistema(e) + ")";
  }
}

}  // namespace

// Success means that Windows created the process; its exit is not awaited and its exit code is not
// read.
resultado<void> iniciarProcesso(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta, janelaProcesso janela) {
  if (!absoluto(programa.native())) return falha("caminho do programa não é absoluto: " + utf8DoCaminho(programa));
  // CreateProcessW reads the command line up to the first NUL, so one inside an argument would cut
  // off the rest of it and the arguments after it.
  for (const auto& a : argumentos)
    if (a.find('\0') != std::string::npos) return falha("argumento inválido para " + utf8DoCaminho(programa));

  // The null device for the three streams: inheritable, and the only handles passed on.
  handle nulo = abrirNuloHerdavel();
  if (!nulo) return falha("falha ao iniciar " + utf8DoCaminho(programa) + " (" + textoErroSistema(GetLastError()) + ")");
  // `nulo` has to stay open until CreateProcessW returns, since the child's copies are made there.
  HANDLE herdados[] = {nulo.get()};
  auto atributos = soEstesHerdados(herdados, std::size(herdados));
  if (!atributos) {
    // Error 0 means there is no Windows code to describe, so the text speaks of resources instead.
    if (atributos.error() == 0) return falha("o sistema não tem recursos para iniciar " + utf8DoCaminho(programa));
    return falha("falha ao iniciar " + utf8DoCaminho(programa) + " (" + textoErroSistema(atributos.error()) + ")");
  }

  STARTUPINFOEXW inicio{};
  // The size is that of the extended structure, as EXTENDED_STARTUPINFO_PRESENT requires for the
  // attribute list to be read.
  inicio.StartupInfo.cb = sizeof inicio;
  inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  inicio.StartupInfo.hStdInput = inicio.StartupInfo.hStdOutput = inicio.StartupInfo.hStdError = nulo.get();
  if (janela == janelaProcesso::oculta) {
    // Without this flag Windows ignores wShowWindow.
    inicio.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    inicio.StartupInfo.wShowWindow = SW_HIDE;
  }
  inicio.lpAttributeList = atributos->get();

  // Kept in a writable string because CreateProcessW may modify the command line buffer.
  std::wstring linha = largo(linhaDeComando(utf8DoCaminho(programa), argumentos));
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE,
                                 EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 pasta.empty() ? nullptr : pasta.c_str(), &inicio.StartupInfo, &pi);
  if (!ok) return falha(textoDoErro(GetLastError(), programa, pasta));
  // Nothing of the child is kept.
  CloseHandle(pi.hThread);
  // Closing the handles does not end the child; it only releases this process's references.
  CloseHandle(pi.hProcess);
  return {};
}

// Folders are tried in PATH order and the first match wins. Within a folder, "jogo" with PATHEXT
// ".COM;.EXE" is tried as jogo.COM, then jogo.EXE.
resultado<std::filesystem::path> acharNoPath(std::string_view nome) {
  if (nome.empty() || nome.find_first_of("/\\:") != std::string_view::npos) return falha("nome de programa inválido");
  const std::wstring n = largo(nome);
  std::wstring pathext = variavel(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  std::vector<std::wstring> extensoes;
  // For ".COM;.EXE" the pieces start at 0 and 5, then i becomes 10, past the size of 9, and the
  // loop ends.
  for (std::size_t i = 0; i <= pathext.size();) {
    auto fim = pathext.find(L';', i);
    if (fim == std::wstring::npos) fim = pathext.size();
    if (fim > i && pathext[i] == L'.') extensoes.push_back(pathext.substr(i, fim - i));
    i = fim + 1;
  }
  const std::wstring nomeMaiusculo = maiusculas(n);
  bool temExtensao = false;
  for (const auto& e : extensoes) {
    const auto em = maiusculas(e);
    // The strict size test means a name that is only ".exe" does not count as having an extension.
    if (nomeMaiusculo.size() > em.size() && nomeMaiusculo.ends_with(em)) temExtensao = true;
  }
  const std::wstring path = variavel(L"PATH");
  for (std::size_t i = 0; i <= path.size();) {
    auto fim = path.find(L';', i);
    if (fim == std::wstring::npos) fim = path.size();
    std::wstring pasta = path.substr(i, fim - i);
    // Advanced before the `continue` below, which would otherwise repeat the same entry forever.
    i = fim + 1;
    if (pasta.size() >= 2 && pasta.front() == L'"' && pasta.back() == L'"') pasta = pasta.substr(1, pasta.size() - 2);
    // Empty and relative entries stand for (or hang off) the current folder: never searched.
    if (!absoluto(pasta)) continue;
    // back() is valid here because absoluto() has already refused an empty entry.
    if (pasta.back() != L'\\' && pasta.back() != L'/') pasta += L'\\';
    // The bare name is tried only when it ends in a PATHEXT extension, so a plain file called
    // "jogo" is not taken for a program.
    if (temExtensao && arquivoComum(pasta + n)) return std::filesystem::path(pasta + n);
    for (const auto& e : extensoes)
      if (arquivoComum(pasta + n + e)) return std::filesystem::path(pasta + n + e);
  }
  return falha(std::string(nome) + " não foi encontrado no PATH");
}

}  // namespace brasaforte
