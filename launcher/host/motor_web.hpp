// The player's texts for a window whose web view engine is missing: each platform names its own engine
// and how to get it (motor_web_<plataforma>.cpp).
#pragma once

#include <string_view>

namespace brasaforte {

extern const std::string_view textoSemMotorJogo;      // the game window
extern const std::string_view textoSemMotorLauncher;  // the launcher window

}  // namespace brasaforte
