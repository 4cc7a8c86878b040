// The handles a child inherits (heranca_win32.hpp).
#include "heranca_win32.hpp"

namespace brasaforte {

// Opens NUL with a security descriptor that marks it inheritable, and builds a one-attribute list
// of the handles a new process may receive. Failures come back as an empty owner or an error code.
handle abrirNuloHerdavel() {
  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  handle nulo(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                          OPEN_EXISTING, 0, nullptr));
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; letting go of it makes the
  // owner test as empty.
  if (nulo.get() == INVALID_HANDLE_VALUE) (void)nulo.release();
  return nulo;
}

std::expected<listaAtributos, DWORD> soEstesHerdados(HANDLE* herdados, std::size_t n) {
  SIZE_T tamanho = 0;
  // This call fails by design: it only writes the bytes needed for one attribute into `tamanho`.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
  auto* bruta = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, tamanho));
  if (!bruta) return std::unexpected(DWORD{0});
  if (!InitializeProcThreadAttributeList(bruta, 1, 0, &tamanho)) {
    HeapFree(GetProcessHeap(), 0, bruta);
    return std::unexpected(DWORD{0});
  }
  // Owned only once initialised, because the deleter also calls DeleteProcThreadAttributeList.
  listaAtributos atributos(bruta);
  if (!UpdateProcThreadAttribute(atributos.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados, n * sizeof(HANDLE),
                                 nullptr, nullptr)) {
    const DWORD erro = GetLastError();
    return std::unexpected(erro ? erro : DWORD{ERROR_INVALID_PARAMETER});
  }
  return atributos;
}

}  // namespace brasaforte
