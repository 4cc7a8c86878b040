// The engine of the Windows windows is the Microsoft Edge WebView2 Runtime (motor_web.hpp).
#include "motor_web.hpp"

namespace brasaforte {

extern const std::string_view textoSemMotorJogo =
    "O jogo precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.\n"
    "Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft.";
extern const std::string_view textoSemMotorLauncher =
    "O launcher precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.\n"
    "Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft.";

}  // namespace brasaforte
