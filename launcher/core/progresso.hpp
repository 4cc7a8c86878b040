// Progress of the update download as the page hears it: how often a report goes out, and its detail
// text. Pure logic; the clock is the caller's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brasaforte {

// At most one report per interval (10 a second), plus the one for the last byte.
inline constexpr auto intervaloProgresso = std::chrono::milliseconds(100);

class ritmoProgresso {
 public:
  using instante = std::chrono::steady_clock::time_point;

  // Whether the report of `recebidos` bytes goes out at `agora`. `ultimo`: the last byte has arrived,
  // which always goes out once, unless that same count already went out.
  bool enviar(instante agora, std::int64_t recebidos, bool ultimo);

 private:
  std::optional<instante> enviado_;  // when the last report went out
  std::int64_t recebidosEnviados_ = -1;
};

// "<recebidos>/<total>" in decimal; total 0 when the length was not announced (negative).
std::string detalheProgresso(std::int64_t recebidos, std::int64_t total);

}  // namespace brasaforte
