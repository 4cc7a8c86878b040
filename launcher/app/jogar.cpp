// The play action: checks that the official site answers and is not in maintenance, then starts this
// executable again in game mode. Uses the shared HTTP client and the process table; keeps no state.
#include "app.hpp"
#include "processo.hpp"

namespace brasaforte {

std::string app::jogar() const {
  // Only the status matters: the body is closed unread.
  receptor soStatus;
  soStatus.inicio = [](long) { return false; };
  const auto status = http.get(urlJogar, soStatus);
  if (!status) return "Não foi possível falar com o servidor agora. Verifique sua internet e tente de novo.";
  if (*status >= 500) return "O jogo está em manutenção. Tente de novo em alguns minutos.";

  if (auto r = iniciarProcesso(exe, {"--jogar"}, exe.parent_path()); !r)
    return "Não foi possível abrir o jogo: " + r.error();
  return "";
}

}  // namespace brasaforte
