// Windows backend of reinicio.hpp: a manual-reset event of the session with a name no one can guess
// (a prefix and 128 random bits), which the child finds in varConfirmacao, opens by that name and sets
// when it is up. The name is the token: a hand-set value is either not of that form or names no event of
// ours, and the child never takes, sets or closes a handle it did not open itself. The child inherits only
// the null device (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), and gets the variable in an environment block of
// its own, so the launcher's own environment (read by other threads starting game windows) never changes.
// The process handle is kept to wait for and, when it stays silent, to end the child. Touches only the
// process table and the session's object names.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "heranca_win32.hpp"
#include "linha_comando.hpp"
#include "reinicio.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {

namespace {

HANDLE comoHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

struct liberaAmbiente {
  void operator()(wchar_t* b) const { FreeEnvironmentStringsW(b); }
};

// The launcher's environment, without any earlier value of varConfirmacao, plus `nome=valor`: a block of
// NUL-terminated entries ending in an empty one.
std::wstring ambienteCom(const std::wstring& nome, const std::wstring& valor) {
  std::unique_ptr<wchar_t, liberaAmbiente> atual(GetEnvironmentStringsW());
  std::wstring bloco;
  const std::wstring prefixo = nome + L"=";
  for (const wchar_t* e = atual.get(); e && *e; e += std::wcslen(e) + 1) {
    const std::wstring_view entrada(e);
    if (entrada.size() >= prefixo.size() && _wcsnicmp(e, prefixo.c_str(), prefixo.size()) == 0) continue;
    bloco.append(entrada);
    bloco.push_back(L'\0');
  }
  bloco += prefixo + valor;
  bloco.push_back(L'\0');
  bloco.push_back(L'\0');
  return bloco;
}

constexpr std::wstring_view prefixoCanal = L"Local\\Brasaforte-confirmar-";
constexpr std::size_t digitosCanal = 32;  // 128 bits in hexadecimal

// A fresh name for the channel; empty when the system has no randomness to give.
std::wstring nomeCanal() {
  unsigned char bits[digitosCanal / 2];
  if (BCryptGenRandom(nullptr, bits, sizeof bits, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return {};
  std::wstring nome(prefixoCanal);
  constexpr wchar_t hex[] = L"0123456789abcdef";
  for (unsigned char b : bits) {
    nome.push_back(hex[b >> 4]);
    nome.push_back(hex[b & 15]);
  }
  return nome;
}

bool nomeDeCanal(std::wstring_view v) {
  if (v.size() != prefixoCanal.size() + digitosCanal || v.substr(0, prefixoCanal.size()) != prefixoCanal) return false;
  for (wchar_t c : v.substr(prefixoCanal.size()))
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  return true;
}

HANDLE canalRecebido = nullptr;     // the successor's event, from tomarConfirmacao
std::atomic<bool> pendente{false};  // started by an update and not yet confirmed
std::once_flag confirmado;

}  // namespace

sucessor::sucessor(sucessor&& outro) noexcept
    : canal_(std::exchange(outro.canal_, 0)), processo_(std::exchange(outro.processo_, 0)), terminou_(outro.terminou_) {}

sucessor::~sucessor() {
  if (canal_) CloseHandle(comoHandle(canal_));
  if (processo_) CloseHandle(comoHandle(processo_));
}

respostaSucessor sucessor::aguardar(std::chrono::milliseconds limite) {
  HANDLE alvos[] = {comoHandle(canal_), comoHandle(processo_)};
  const auto ms = static_cast<DWORD>(std::max<std::int64_t>(0, limite.count()));
  switch (WaitForMultipleObjects(2, alvos, FALSE, ms)) {
    case WAIT_OBJECT_0: return respostaSucessor::confirmou;
    case WAIT_OBJECT_0 + 1: {
      // It may have confirmed and then ended at once: the event tells.
      if (WaitForSingleObject(alvos[0], 0) == WAIT_OBJECT_0) return respostaSucessor::confirmou;
      terminou_ = true;
      DWORD status = 0;
      return GetExitCodeProcess(alvos[1], &status) && status == static_cast<DWORD>(statusPerfilOcupado)
                 ? respostaSucessor::perfilOcupado
                 : respostaSucessor::saiu;
    }
    default: return respostaSucessor::semResposta;
  }
}

void sucessor::encerrar() {
  if (terminou_ || !processo_) return;
  TerminateProcess(comoHandle(processo_), 1);
  WaitForSingleObject(comoHandle(processo_), INFINITE);
  terminou_ = true;
}

resultado<sucessor> iniciarSucessor(const std::filesystem::path& programa, const std::filesystem::path& pasta) {
  const std::string nome = utf8DoCaminho(programa);
  const std::wstring canal = nomeCanal();
  if (canal.empty()) return falha("o sistema não tem recursos para iniciar " + nome);
  handle evento(CreateEventW(nullptr, TRUE, FALSE, canal.c_str()));
  // A name already taken is no channel of ours.
  if (!evento || GetLastError() == ERROR_ALREADY_EXISTS) return falha("o sistema não tem recursos para iniciar " + nome);
  handle nulo = abrirNuloHerdavel();
  if (!nulo) return falha("não foi possível iniciar " + nome + " (" + textoErroSistema(GetLastError()) + ")");
  HANDLE herdados[] = {nulo.get()};
  auto atributos = soEstesHerdados(herdados, std::size(herdados));
  if (!atributos) {
    if (atributos.error() == 0) return falha("o sistema não tem recursos para iniciar " + nome);
    return falha("não foi possível iniciar " + nome + " (" + textoErroSistema(atributos.error()) + ")");
  }

  STARTUPINFOEXW inicio{};
  inicio.StartupInfo.cb = sizeof inicio;
  inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  inicio.StartupInfo.hStdInput = inicio.StartupInfo.hStdOutput = inicio.StartupInfo.hStdError = nulo.get();
  inicio.lpAttributeList = atributos->get();

  std::wstring ambiente = ambienteCom(largo(varConfirmacao), canal);
  std::wstring linha = largo(linhaDeComando(nome, {}));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, ambiente.data(),
                      pasta.empty() ? nullptr : pasta.c_str(), &inicio.StartupInfo, &pi))
    return falha("não foi possível iniciar " + nome + " (" + textoErroSistema(GetLastError()) + ")");
  CloseHandle(pi.hThread);
  return sucessor(reinterpret_cast<std::intptr_t>(evento.release()), reinterpret_cast<std::intptr_t>(pi.hProcess));
}

bool tomarConfirmacao() {
  wchar_t valor[96] = {};
  const std::wstring nome = largo(varConfirmacao);
  const DWORD n = GetEnvironmentVariableW(nome.c_str(), valor, 96);
  if (n == 0) return false;
  SetEnvironmentVariableW(nome.c_str(), nullptr);
  if (n >= 96 || !nomeDeCanal(std::wstring_view(valor, n))) return false;
  // Opened by this process, not inherited: no game window or browser started later gets it.
  HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, valor);
  if (!h) return false;  // no launcher waits under that name (any more)
  canalRecebido = h;
  pendente = true;
  return true;
}

bool aguardandoConfirmacao() { return pendente; }

void confirmarInicio() {
  if (!pendente) return;
  std::call_once(confirmado, [] {
    SetEvent(canalRecebido);
    CloseHandle(canalRecebido);
    canalRecebido = nullptr;
    pendente = false;
  });
}

}  // namespace brasaforte
