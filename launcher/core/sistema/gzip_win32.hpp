// gzip decoding of a response body with zlib, fed piece by piece: WinHTTP's own decoding is missing
// before Windows 8.1 and under Wine. Private to the HTTP client; touches nothing.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace brasaforte {

class descompactador {
 public:
  descompactador();
  ~descompactador();
  descompactador(const descompactador&) = delete;
  descompactador& operator=(const descompactador&) = delete;

  // The stream's end was reached (bytes after it are ignored).
  bool terminou() const;

  // Decodes `entrada` and hands the output to `saida`; false on a corrupt stream (`erro` set) or when
  // `saida` says stop.
  bool alimentar(std::string_view entrada, const std::function<bool(std::string_view)>& saida, bool& erro);

 private:
  struct estado;
  std::unique_ptr<estado> e_;
};

}  // namespace brasaforte
