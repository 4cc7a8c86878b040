// What someone who can write the executable's folder may plant at the name of a download: a table shared
// by the file tests and the download tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "apoio/arquivos.hpp"
#include "apoio/pasta_temporaria.hpp"

namespace brasaforte::teste {

// `preparar` makes the entry at `p` and returns the file of the player's it leads to ("" when none), whose bytes must survive.
struct plantado {
  const char* nome;
  std::function<std::filesystem::path(const teste::pastaTemporaria&, const std::filesystem::path&)> preparar;
};

inline const std::string bytesDoJogador = "as anotações do jogador\n";

inline const plantado plantados[] = {
    {"link simbólico para um arquivo",
     [](const auto& pasta, const auto& p) {
       escreverArquivo(pasta / "notas.txt", bytesDoJogador);
       std::filesystem::create_symlink(pasta / "notas.txt", p);
       return pasta / "notas.txt";
     }},
    {"link simbólico para uma pasta",
     [](const auto& pasta, const auto& p) {
       std::filesystem::create_directory(pasta / "documentos");
       escreverArquivo(pasta / "documentos" / "carta.txt", bytesDoJogador);
       std::filesystem::create_directory_symlink(pasta / "documentos", p);
       return pasta / "documentos" / "carta.txt";
     }},
    {"link simbólico quebrado",
     [](const auto& pasta, const auto& p) {
       std::filesystem::create_symlink(pasta / "ainda-nao-existe", p);
       return std::filesystem::path();
     }},
    {"vínculo para um arquivo",
     [](const auto& pasta, const auto& p) {
       escreverArquivo(pasta / "notas.txt", bytesDoJogador);
       std::filesystem::create_hard_link(pasta / "notas.txt", p);
       return pasta / "notas.txt";
     }},
    {"pasta vazia",
     [](const auto&, const auto& p) {
       std::filesystem::create_directory(p);
       return std::filesystem::path();
     }},
    {"pipe",
     [](const auto&, const auto& p) {
       ::mkfifo(p.c_str(), 0666);
       return std::filesystem::path();
     }},
    {"resto somente leitura",
     [](const auto&, const auto& p) {
       escreverArquivo(p, "meio download antigo", 0444);
       return std::filesystem::path();
     }},
};

}  // namespace brasaforte::teste
