// POSIX backend of reservarDownload (downloads.hpp): creates the Downloads folder and one new file in
// it, exclusively. Touches only that folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "arquivos.hpp"
#include "downloads.hpp"

namespace brasaforte {

resultado<std::filesystem::path> reservarDownload(const std::filesystem::path& pasta, std::string_view sugerido) {
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  if (ec) return falha(erroArquivo("criar", pasta, ec));  // also when a file holds the folder's name

  const std::string nome = nomeDownload(sugerido);
  for (int n = 0; n < tentativasDownload; ++n) {
    const auto caminho = pasta / (n == 0 ? nome : nomeNumerado(nome, n));
    // O_EXCL fails on any existing name, a link (even a dangling one) included, and never follows it.
    int fd;
    do fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::close(fd);
      return caminho;
    }
    if (errno != EEXIST) return falha(erroArquivo("criar", caminho, {errno, std::generic_category()}));
  }
  return falha("não há nome livre para " + nome + " em " + pasta.string());
}

}  // namespace brasaforte
