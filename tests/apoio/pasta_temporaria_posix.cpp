// pastaTemporaria on POSIX: mkdtemp, and removal after the owner's permissions are given back.
#include "pasta_temporaria.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace brasaforte::teste {

namespace fs = std::filesystem;

namespace {

// Gives the owner read, write and search on `pasta` and every folder below it (links not followed), so
// that remove_all can empty folders a test left read-only.
void devolverPermissoes(const fs::path& pasta) {
  std::error_code e;
  fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, e);
  for (fs::directory_iterator i(pasta, e), fim; !e && i != fim; i.increment(e))
    if (i->is_directory(e) && !i->is_symlink(e)) devolverPermissoes(i->path());
}

}  // namespace

pastaTemporaria::pastaTemporaria(std::string_view prefixo) {
  std::string modelo = (fs::temp_directory_path() / (std::string(prefixo) + "-XXXXXX")).string();
  if (::mkdtemp(modelo.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  caminho_ = modelo;
}

pastaTemporaria::~pastaTemporaria() {
  devolverPermissoes(caminho_);
  std::error_code e;
  fs::remove_all(caminho_, e);
}

}  // namespace brasaforte::teste
