// Helpers for the tests that start processes (app, and host's process, path and restart services): small
// scripts, waiting for a file, the test process's zombie children, an environment variable set for a
// while; and, from apoio/, temporary folders and whole-file reads and writes. Linux only (/bin/sh, /proc).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte::teste {

// Writes a /bin/sh script with `corpo` after the "#!" line and makes it executable.
void escreverScript(const std::filesystem::path& arquivo, std::string_view corpo);

// A script body that records, NUL-separated, its working folder and then each argument into
// `registro` (written beside and renamed, so the file appears complete or not at all).
std::string scriptQueRegistra(const std::filesystem::path& registro);

// The contents of `arquivo` split at NUL bytes, once it exists; nullopt when it did not appear within
// `espera` (a generous bound for a slow machine, not a speed requirement).
std::optional<std::vector<std::string>> esperarRegistro(const std::filesystem::path& arquivo,
                                                        std::chrono::milliseconds espera = std::chrono::seconds(20));

// Process ids of children of this process that are zombies.
std::vector<int> filhosZumbis();

// Sets an environment variable for the life of the object, then restores it.
class variavelTemporaria {
 public:
  variavelTemporaria(const char* nome, const char* valor);  // valor null: unset
  ~variavelTemporaria();
  variavelTemporaria(const variavelTemporaria&) = delete;
  variavelTemporaria& operator=(const variavelTemporaria&) = delete;

 private:
  std::string nome_;
  std::optional<std::string> antes_;
};

}  // namespace brasaforte::teste
