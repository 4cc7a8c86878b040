// The web view window host: one native top-level window filled by one web view, the page bridge that
// lets the launcher's own page call named host operations as promises, and the dispatch queue by which
// any thread hands work to the window's thread. Platform-free; the backends are janela_linux.cpp (GTK +
// WebKitGTK) and janela_win32.cpp (Win32 + WebView2), each over the one bridge of ponte_pagina.hpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resultado.hpp"

namespace brasaforte {

// How much the engine caches. The launcher page is one page with no history, so the document-viewer
// model (no back/forward page cache, small memory cache) costs the player nothing; the game window
// browses the site and keeps the web-browser model. WebView2 has no such setting: its defaults apply.
enum class modeloCache { documento, navegador };

struct ajustesJanela {
  std::string titulo = "Brasaforte";
  int largura = 0;  // initial size of the client area (the web view), in pixels
  int altura = 0;
  std::filesystem::path perfil;  // profile folder of the web view (storage, cookies, cache)
  // PNG bytes of the window icon; empty: no icon. Read at creation. On Windows the icon is the
  // executable's icon resource 1 instead.
  std::span<const std::byte> icone;
  // Centred on the primary monitor. Either way a window that does not fit the monitor's work area is
  // moved inside it, and cut to it when it is resizable (`tamanho`).
  bool centralizada = true;
  // The frame it is created with, before `tamanho`: false for a window whose size will be fixed, so that
  // it never shows a sizing border or a maximise box. `tamanho`'s restriction decides from then on. (The
  // GTK window is not shown with a frame of its own before `tamanho`; only the Win32 one reads this.)
  bool redimensionavel = true;
  modeloCache cache = modeloCache::navegador;
  // A window for one small page of its own (the launcher's): the engine's features that such a page
  // never uses stay off and its web process keeps to a small memory budget; and while the window is
  // minimised or wholly covered by another window (the game's), it steps aside: its page is hidden
  // and gives back what the engine lets it (GTK: the view leaves the window, recolhimento_linux.hpp;
  // WebView2: invisible, suspended, low memory target). Events queued by `despachar` and `avaliar`
  // still reach the page in order, and bound calls carry on. The game window keeps everything.
  bool enxuta = false;
  // The colour painted behind the page, 0xRRGGBB, from the first frame until the page paints its own
  // (and wherever it paints none); nullopt: white, as in a browser.
  std::optional<std::uint32_t> corFundo;
  // The only origin whose top-level document may call bound operations, e.g. "http://127.0.0.1:41234".
  // A window with one is confined to it: its document never navigates itself to another origin (only
  // `navegar` may send it there), it opens no new windows, takes no drops, grants no permission, and
  // reaches its origin without any proxy. Empty: nothing can be bound, and the window browses as a
  // browser does (the game window): pop-up windows, Alt+Left/Alt+Right, F11. A navigation that fails
  // shows whatever the web view shows; nothing watches navigation results.
  std::string origemPermitida;
};

enum class restricao { nenhuma, fixa, minima, maxima };

// Why a window that was created shows no web view (janela::semVista).
enum class faltaVista {
  nenhuma,        // it has its web view
  perfilOcupado,  // another process's browser holds the profile folder with other options, for as long as it runs
  outra,          // the engine failed to start for any other reason
};

// What a bound operation answers to the page.
struct resposta {
  enum class tipo { nada, valor, erro };
  tipo t = tipo::nada;
  std::string texto;  // valor: the value as JSON text; erro: the error's text

  static resposta nada() { return {}; }                                          // resolves with null
  static resposta valor(std::string json) { return {tipo::valor, std::move(json)}; }  // resolves with it
  static resposta erro(std::string texto) { return {tipo::erro, std::move(texto)}; }  // rejects with it
};

// A bound operation: takes the call's arguments as a JSON array text. It runs on the worker thread of
// its queue (see `vincular`), never on the window's thread: the calls of one queue are served one at a
// time in the page's call order while the window stays responsive, and a slow call holds back only its
// own queue. It must not touch the window except through `despachar`. When the window closes during a
// call, the worker is abandoned (the process is about to exit): what the operation captures must
// outlive the window or be owned by it. See vinculo.hpp for typed operations.
using operacao = std::function<resposta(std::string_view argumentosJson)>;

// Both kinds of window keep a browser's keys and behaviour (the host's part of it on GTK; WebView2 has
// its own): F5/Ctrl+R reload, Ctrl+F5/Ctrl+Shift+R without the cache, Ctrl+plus/minus/0 and Ctrl+wheel
// zoom, Ctrl+F finds (Enter, Shift+Enter, Escape), Ctrl+P prints; a page's requests for notifications,
// location, camera or microphone ask the player, whose answer holds for that origin while the window
// lives. A key the page consumes is the page's. Neither has developer tools or the default context
// menu, and activating the window gives the keyboard focus to the page.
//
// A file that a page in the window offers for download is saved in the player's Downloads folder under
// a name that replaces nothing (downloads.hpp), and a notice at the foot of the window says where.
//
// Every member but `despachar` and `terminar` belongs to the window's thread (the one that created it).
class janela {
 public:
  // Creates the window and shows it at once; its web view fills the client area. An error when there is
  // no display, the profile folder cannot be created or the web view cannot be created; its text says
  // which. Call on the thread that will run the loop.
  // When the window is up but its web view then fails to start, the window is given all the same, with
  // no web view (`semVista`): it shows its background colour and runs its loop, and every member works,
  // doing nothing to a page. Only on Windows; a GTK view that cannot be made is an error.
  static resultado<std::unique_ptr<janela>> criar(const ajustesJanela& ajustes);

  // Whether the platform's web view engine is installed at all, whatever stops it from starting: a
  // failure with an installed engine is one that an update of the launcher may mend.
  static bool motorInstalado();

  faltaVista semVista() const;

  ~janela();  // closes the window and frees it; queued work not yet run is dropped
  janela(const janela&) = delete;
  janela& operator=(const janela&) = delete;

  // Sets the client area's size. fixa: not resizable, not maximisable; minima/maxima: a bound the user
  // cannot size past; nenhuma: resizable and maximisable.
  void tamanho(int largura, int altura, restricao r);

  // Makes `window.<nome>(...)` a promise-returning function in every top-level document of the allowed
  // origin loaded after this call. Call before navigating. Operations bound with the same `fila` share
  // one queue (by default, all of them share one); different queues run at the same time. An error
  // when the window has no allowed origin or the name is not a plain identifier.
  resultado<> vincular(const std::string& nome, operacao op, const std::string& fila = {});

  void navegar(const std::string& url);

  // Runs the message loop on the calling thread until `terminar` or the close box; also runs the work
  // queued by `despachar`.
  void rodar();

  // Queues work for the window's thread. Safe from any thread; run in the order queued, never dropped
  // while the window lives (moving or resizing it does not hold the queue back).
  void despachar(std::function<void()> trabalho);

  // Runs a script in the page world of the current page; its result is not used.
  void avaliar(const std::string& script);

  // Ends the message loop: `rodar` returns (at once, if it has not started yet). Safe from any thread.
  void terminar();

  // Asks the window to close: it disappears and the loop ends. The object stays valid until destroyed.
  void destruir();

  // Hands the profile folder over to another process (a self-update's successor, which may start its
  // browser with other options): closes the web view and waits, at most `limite`, until its browser
  // has let go of the folder. true when the folder is free (or there was no web view). Safe from any
  // thread but the window's; the window keeps running its loop, showing its background.
  bool soltarNavegador(std::chrono::milliseconds limite);

  // After a hand-over that was undone: starts the web view again on the same folder, with the same
  // bound names, and shows the page last navigated to. Safe from any thread. A web view that cannot
  // start again ends the loop (the process then exits as after any failed start).
  void retomarNavegador();

  struct impl;  // the backend's state

 private:
  explicit janela(std::unique_ptr<impl> p);
  std::unique_ptr<impl> p_;
};

}  // namespace brasaforte
