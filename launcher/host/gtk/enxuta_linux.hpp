// A web view for one small page of its own (the launcher's window, janela.hpp's `enxuta`): the engine's
// context with a small memory budget for its web process, and the features such a page never uses left
// off. Internal to the GTK backend; touches only the context and the view's settings it is given.
#pragma once

#include <webkit2/webkit2.h>

namespace brasaforte {

// A context over `dados` whose web process releases its caches and collects garbage once it grows past
// a small share of a small budget, instead of a share of the machine's memory. It is never killed for
// its size (that would end the launcher, see web-process-terminated in janela_linux.cpp).
WebKitWebContext* contextoEnxuto(WebKitWebsiteDataManager* dados);

// WebGL, audio and video, WebRTC, media source, encrypted media, the spelling checker, the page cache,
// the old storage API, accelerated canvas and hardware acceleration: off. The page
// uses none of them, so what it shows and does stays the same.
void desligarRecursos(WebKitSettings* ajustes, WebKitWebContext* contexto);

}  // namespace brasaforte
