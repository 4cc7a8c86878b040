// Pacing and text of the download's progress reports. Touches nothing outside the object.
#include "progresso.hpp"

namespace brasaforte {

bool ritmoProgresso::enviar(instante agora, std::int64_t recebidos, bool ultimo) {
  if (recebidos == recebidosEnviados_) return false;  // nothing new to tell
  if (!ultimo && enviado_ && agora - *enviado_ < intervaloProgresso) return false;
  enviado_ = agora;
  recebidosEnviados_ = recebidos;
  return true;
}

std::string detalheProgresso(std::int64_t recebidos, std::int64_t total) {
  return std::to_string(recebidos) + "/" + std::to_string(total < 0 ? 0 : total);
}

}  // namespace brasaforte
