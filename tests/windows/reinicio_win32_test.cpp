// The new launcher's side of the confirmed restart: only the channel of a launcher that waits counts; a
// value set by hand in the variable never makes the launcher take, set or close a handle of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "reinicio.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {
namespace {

struct fechaHandle {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using handle = std::unique_ptr<void, fechaHandle>;

std::wstring numero(HANDLE h) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(h)); }

bool aberto(HANDLE h) {
  DWORD b = 0;
  return GetHandleInformation(h, &b) != 0;
}

// Handles this process holds, named by hand in the variable (their values, as an older launcher wrote
// it): none is taken, so none is set or closed by the confirmation.
TEST(ConfirmacaoWin32, AValueSetByHandTakesNoHandleOfTheProcess) {
  handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  handle evento(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  handle outroNome(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Brasaforte-confirmar-teste"));
  ASSERT_TRUE(mutex && evento && outroNome);
  const std::wstring nome = largo(varConfirmacao);
  const struct {
    const char* caso;
    std::wstring valor;
  } casos[] = {
      {"a mutex's handle value", numero(mutex.get())},
      {"an event's handle value", numero(evento.get())},
      {"an event's name of another form", L"Local\\Brasaforte-confirmar-teste"},
      {"a well-formed name of no event", L"Local\\Brasaforte-confirmar-0123456789abcdef0123456789abcdef"},
      {"upper-case digits", L"Local\\Brasaforte-confirmar-0123456789ABCDEF0123456789ABCDEF"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    SetEnvironmentVariableW(nome.c_str(), c.valor.c_str());
    EXPECT_FALSE(tomarConfirmacao());
    EXPECT_FALSE(aguardandoConfirmacao());
    EXPECT_EQ(GetEnvironmentVariableW(nome.c_str(), nullptr, 0), 0u) << "the variable is removed all the same";
    confirmarInicio();
    EXPECT_TRUE(aberto(mutex.get()));
    EXPECT_TRUE(aberto(evento.get()));
    EXPECT_EQ(WaitForSingleObject(evento.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "never set";
    EXPECT_EQ(WaitForSingleObject(outroNome.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "never set";
  }
}

}  // namespace
}  // namespace brasaforte
