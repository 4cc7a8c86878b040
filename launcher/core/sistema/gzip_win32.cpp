// gzip decoding with zlib (gzip_win32.hpp).
#include "gzip_win32.hpp"

#include <zlib.h>

namespace brasaforte {

// Inflates a gzip body that arrives in pieces. The zlib state is kept here between calls, so
// decoding resumes where the last piece ended, and output goes to the receiver through one buffer,
// at most 64 KiB at a time.
struct descompactador::estado {
  z_stream z{};
  bool ok = false;
  bool fim = false;
  char buffer[64 * 1024];
};

descompactador::descompactador() : e_(std::make_unique<estado>()) {
  // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of its own.
  e_->ok = inflateInit2(&e_->z, 16 + MAX_WBITS) == Z_OK;
}

descompactador::~descompactador() {
  if (e_->ok) inflateEnd(&e_->z);
}

bool descompactador::terminou() const { return e_->fim; }

bool descompactador::alimentar(std::string_view entrada, const std::function<bool(std::string_view)>& saida, bool& erro) {
  auto& z = e_->z;
  if (!e_->ok) return !(erro = true);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
  z.avail_in = static_cast<uInt>(entrada.size());
  while (z.avail_in > 0 && !e_->fim) {
    z.next_out = reinterpret_cast<Bytef*>(e_->buffer);
    z.avail_out = sizeof e_->buffer;
    const int r = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR means only that no progress was possible, so it is not treated as corruption.
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return !(erro = true);
    if (r == Z_STREAM_END) e_->fim = true;  // bytes after the stream are ignored
    const std::size_t n = sizeof e_->buffer - z.avail_out;
    // `erro` stays untouched here, which lets the caller tell a receiver's stop from a corrupt
    // stream.
    if (n > 0 && !saida(std::string_view(e_->buffer, n))) return false;
    if (r == Z_BUF_ERROR && n == 0) break;
  }
  return true;
}

}  // namespace brasaforte
