// Helpers of apoio.hpp.
#include "apoio.hpp"

#include <fstream>
#include <memory>
#include <thread>

#include "standin.hpp"

namespace brasaforte::e2e {

namespace fs = std::filesystem;

void escrever(const fs::path& arquivo, std::string_view conteudo) {
  std::error_code e;
  fs::create_directories(arquivo.parent_path(), e);
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

std::string sha256Hex(std::string_view dados) { return standin::sha256Hex(dados); }

bool esperarAte(const std::function<bool()>& condicao, std::chrono::milliseconds espera) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  while (true) {
    if (condicao()) return true;
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace brasaforte::e2e
