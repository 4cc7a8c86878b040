// Windows backend of reinicio.hpp: an inheritable manual-reset event, whose handle value the child finds
// in varConfirmacao and sets when it is up. The child inherits only that event and the null device
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), and gets the variable in an environment block of its own, so the
// launcher's own environment (read by other threads starting game windows) never changes. The process
// handle is kept to wait for and, when it stays silent, to end the child. Touches only the process table.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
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
    case WAIT_OBJECT_0 + 1:
      // It may have confirmed and then ended at once: the event tells.
      return WaitForSingleObject(alvos[0], 0) == WAIT_OBJECT_0 ? respostaSucessor::confirmou : respostaSucessor::saiu;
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
  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  handle evento(CreateEventW(&herdavel, TRUE, FALSE, nullptr));
  if (!evento) return falha("o sistema não tem recursos para iniciar " + nome);
  handle nulo = abrirNuloHerdavel();
  if (!nulo) return falha("não foi possível iniciar " + nome + " (" + textoErroSistema(GetLastError()) + ")");
  HANDLE herdados[] = {nulo.get(), evento.get()};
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

  std::wstring ambiente = ambienteCom(largo(varConfirmacao),
                                      std::to_wstring(reinterpret_cast<std::uintptr_t>(evento.get())));
  std::wstring linha = largo(linhaDeComando(nome, {}));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, ambiente.data(),
                      pasta.empty() ? nullptr : pasta.c_str(), &inicio.StartupInfo, &pi))
    return falha("não foi possível iniciar " + nome + " (" + textoErroSistema(GetLastError()) + ")");
  CloseHandle(pi.hThread);
  // Our copy of the event need not be inheritable any more: nothing started later gets it.
  SetHandleInformation(evento.get(), HANDLE_FLAG_INHERIT, 0);
  return sucessor(reinterpret_cast<std::intptr_t>(evento.release()), reinterpret_cast<std::intptr_t>(pi.hProcess));
}

bool tomarConfirmacao() {
  wchar_t valor[32] = {};
  const std::wstring nome = largo(varConfirmacao);
  const DWORD n = GetEnvironmentVariableW(nome.c_str(), valor, 32);
  if (n == 0) return false;
  SetEnvironmentVariableW(nome.c_str(), nullptr);
  if (n >= 32) return false;
  wchar_t* fim = nullptr;
  const unsigned long long numero = std::wcstoull(valor, &fim, 10);
  if (fim == valor || *fim != L'\0' || numero == 0) return false;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(numero));
  // Only a handle this process holds counts; a value that names none is ignored.
  DWORD bandeiras = 0;
  if (!GetHandleInformation(h, &bandeiras)) return false;
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);  // no game window or browser inherits it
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
