// Owners of kernel handles, and the handles a child process inherits: the null device for its three
// streams and an attribute list that passes on exactly the handles named, nothing else the parent holds.
// Shared by the process starters (processo_win32.cpp, reinicio_win32.cpp). Touches only the handle table.
#pragma once

#include <windows.h>

#include <cstddef>
#include <expected>
#include <memory>

namespace brasaforte {

struct fechaHandle {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using handle = std::unique_ptr<void, fechaHandle>;

struct liberaAtributos {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST l) const {
    DeleteProcThreadAttributeList(l);
    HeapFree(GetProcessHeap(), 0, l);
  }
};
using listaAtributos = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, liberaAtributos>;

// The null device, read and write, inheritable; empty (GetLastError says why) when it cannot be opened.
handle abrirNuloHerdavel();

// An attribute list whose PROC_THREAD_ATTRIBUTE_HANDLE_LIST holds the `n` handles at `herdados`. The
// list points into that array, which must outlive its use by CreateProcessW. On failure the system's
// error code; 0 when the system had no memory for the list.
std::expected<listaAtributos, DWORD> soEstesHerdados(HANDLE* herdados, std::size_t n);

}  // namespace brasaforte
