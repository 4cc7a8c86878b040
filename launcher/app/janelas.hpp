// The two windows of the launcher, each the whole life of its process.
#pragma once

#include "app.hpp"

namespace brasaforte {

// The game window on the play page; returns when it has closed.
void janelaJogo(app& a);

// Starts the page server, opens the launcher window with the page bridge, returns when it has closed.
void janelaLauncher(app& a);

}  // namespace brasaforte
