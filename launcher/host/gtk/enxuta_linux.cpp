// The launcher window's lean engine settings (enxuta_linux.hpp).
#include "enxuta_linux.hpp"

namespace brasaforte {

namespace {
// The web process of this page settles well under this budget once its first paint is done; past half
// of it the engine drops its caches, past three quarters it does so at once and collects garbage.
constexpr guint orcamentoMiB = 160;
constexpr double limiarBrando = 0.5, limiarEstrito = 0.75;
constexpr double intervaloS = 10;  // how often the web process looks at its own size
}  // namespace

WebKitWebContext* contextoEnxuto(WebKitWebsiteDataManager* dados) {
  WebKitMemoryPressureSettings* m = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(m, orcamentoMiB);
  webkit_memory_pressure_settings_set_strict_threshold(m, limiarEstrito);  // first: each must stay above the soft one
  webkit_memory_pressure_settings_set_conservative_threshold(m, limiarBrando);
  webkit_memory_pressure_settings_set_kill_threshold(m, 0);  // never killed for its size
  webkit_memory_pressure_settings_set_poll_interval(m, intervaloS);
  auto* c = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dados,
                                            "memory-pressure-settings", m, nullptr));
  webkit_memory_pressure_settings_free(m);  // the context keeps its own copy
  return c;
}

void desligarRecursos(WebKitSettings* a, WebKitWebContext* contexto) {
  webkit_settings_set_enable_webgl(a, FALSE);
  webkit_settings_set_enable_media(a, FALSE);
  webkit_settings_set_enable_webaudio(a, FALSE);
  webkit_settings_set_enable_mediasource(a, FALSE);
  webkit_settings_set_enable_encrypted_media(a, FALSE);
  webkit_settings_set_enable_media_capabilities(a, FALSE);
  webkit_settings_set_enable_media_stream(a, FALSE);
  webkit_settings_set_enable_webrtc(a, FALSE);
  webkit_settings_set_enable_page_cache(a, FALSE);
  webkit_settings_set_enable_html5_database(a, FALSE);
  webkit_settings_set_enable_2d_canvas_acceleration(a, FALSE);
  // Composited layers and their GL surfaces cost memory for a page of one still picture and a list;
  // the game window keeps the engine's own choice.
  webkit_settings_set_hardware_acceleration_policy(a, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_context_set_spell_checking_enabled(contexto, FALSE);
}

}  // namespace brasaforte
