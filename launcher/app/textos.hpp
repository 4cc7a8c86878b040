// The launcher's fixed texts for the player that more than one file needs.
#pragma once

#include <string_view>

namespace brasaforte {

// No web view engine: the game window and the launcher window. The Linux build names WebKitGTK; a
// Windows build names WebView2 with the texts below them.
inline constexpr std::string_view textoSemWebviewJogo =
    "O jogo precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
    "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.";
inline constexpr std::string_view textoSemWebviewLauncher =
    "O launcher precisa do WebKitGTK, que já vem na maioria das distribuições Linux.\n"
    "Se não abrir, instale o \"libwebkit2gtk-4.1-0\" pelo gerenciador de pacotes.";
inline constexpr std::string_view textoSemWebview2Jogo =
    "O jogo precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.\n"
    "Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft.";
inline constexpr std::string_view textoSemWebview2Launcher =
    "O launcher precisa do Microsoft Edge WebView2, que já vem no Windows 10 e 11.\n"
    "Se não abrir, instale o \"WebView2 Runtime\" no site da Microsoft.";

inline constexpr std::string_view prefixoSemListener = "Não foi possível iniciar o launcher: ";

}  // namespace brasaforte
