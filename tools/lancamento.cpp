// The release file checks of lancamento.hpp: the launcher's own format check (formato.hpp), the mark
// each build stores before its extra certificate authority (constantes.hpp), and the version as a text
// of its own among the file's bytes, as `strings FILE | grep -x VERSION` finds it.
#include "lancamento.hpp"

#include <fstream>
#include <iterator>

#include "constantes.hpp"
#include "formato.hpp"

namespace brasaforte::lancamento {
namespace {

namespace fs = std::filesystem;

bool legivel(char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; }

bool trazVersao(std::string_view bytes, std::string_view versao) {
  if (versao.starts_with('v')) versao.remove_prefix(1);
  if (versao.empty()) return false;
  for (auto i = bytes.find(versao); i != std::string_view::npos; i = bytes.find(versao, i + 1)) {
    const auto fim = i + versao.size();
    if ((i == 0 || !legivel(bytes[i - 1])) && (fim == bytes.size() || !legivel(bytes[fim]))) return true;
  }
  return false;
}

// The extra certificate authority's path a build carries behind its mark; "" in a product.
std::string caCompilada(std::string_view bytes) {
  for (auto i = bytes.find(marcaCaExtra); i != std::string_view::npos; i = bytes.find(marcaCaExtra, i + 1)) {
    auto fim = i + marcaCaExtra.size();
    std::string caminho;
    while (fim < bytes.size() && bytes[fim] != '\0' && caminho.size() < 4096) caminho += bytes[fim++];
    if (!caminho.empty()) return caminho;
  }
  return {};
}

inicioArquivo inicioETamanho(const fs::path& arquivo, std::string& bytes) {
  bytes = inicioDe(arquivo);
  std::error_code ec;
  const auto tamanho = fs::file_size(arquivo, ec);
  return {bytes, ec ? bytes.size() : static_cast<std::uint64_t>(tamanho)};
}

resultado<void> programaWindowsEm(const fs::path& arquivo) {
  std::string bytes;
  return programaWindows(inicioETamanho(arquivo, bytes));
}

// The loader is judged on this machine, as a player's launcher judges it on theirs.
resultado<void> programaLinuxEm(const fs::path& arquivo) {
  std::string bytes;
  return programaLinux(inicioETamanho(arquivo, bytes), [](const std::string& carregador) {
    std::error_code ec;
    return fs::is_regular_file(carregador, ec);
  });
}

}  // namespace

const plataforma plataformas[2] = {
    {"Windows", "windows", "launcher/versao.json", &programaWindowsEm},
    {"Linux", "linux", "launcher/linux/versao.json", &programaLinuxEm},
};

const plataforma* plataformaChamada(std::string_view opcao) {
  for (const auto& pl : plataformas)
    if (pl.opcao == opcao) return &pl;
  return nullptr;
}

const plataforma* plataformaDoInicio(std::string_view inicio) {
  if (inicio.starts_with("MZ")) return &plataformas[0];
  if (inicio.starts_with("\x7f" "ELF")) return &plataformas[1];
  return nullptr;
}

std::string inicioDe(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  std::string b(bytesFormato, '\0');
  f.read(b.data(), static_cast<std::streamsize>(b.size()));
  b.resize(static_cast<std::size_t>(f.gcount()));
  return b;
}

resultado<void> conferirArquivo(const fs::path& arquivo, std::string_view versao, const plataforma& pl,
                                bool deTeste) {
  if (auto p = pl.programa(arquivo); !p) {
    // The launcher's reason speaks of "o arquivo baixado"; here it is the file about to be published.
    std::string motivo = p.error();
    if (motivo.starts_with("o arquivo baixado ")) motivo.erase(0, std::string_view("o arquivo baixado ").size());
    return falha(motivo + " (o launcher do " + std::string(pl.nome) +
                 " o recusaria: \"Não foi possível instalar a atualização: " + p.error() + "\")");
  }
  std::ifstream f(arquivo, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (!f.good() && !f.eof()) return falha("não pôde ser lido: " + arquivo.string());
  if (const auto ca = caCompilada(bytes); !ca.empty() && !deTeste)
    return falha("é uma compilação de teste: confia na autoridade de certificados do site local (" + ca +
                 "), que os jogadores não têm, e não alcançaria mais o site oficial; publique o produto "
                 "(make release)");
  if (!trazVersao(bytes, versao))
    return falha("não traz a versão " + std::string(versao) + " como texto (strings ARQUIVO | grep -x " +
                 std::string(versao) + "): compilado com outra versão, os jogadores o baixariam uma vez e "
                 "ficariam na versão que ele traz");
  return {};
}

}  // namespace brasaforte::lancamento
