// The engine of the Linux windows is WebKitGTK (motor_web.hpp).
#include "motor_web.hpp"

namespace brasaforte {

extern const std::string_view textoSemMotorJogo =
    "O jogo precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
    "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.";
extern const std::string_view textoSemMotorLauncher =
    "O launcher precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
    "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.";

}  // namespace brasaforte
