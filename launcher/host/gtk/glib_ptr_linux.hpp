// Owning pointers for the GLib and WebKit handles of the GTK backend. Internal to the GTK backend.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace brasaforte {

struct liberaGObject {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using gobj = std::unique_ptr<T, liberaGObject>;

struct liberaResposta {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};
using refResposta = std::unique_ptr<WebKitScriptMessageReply, liberaResposta>;

struct liberaScript {
  void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
};
using refScript = std::unique_ptr<WebKitUserScript, liberaScript>;

struct liberaTexto {
  void operator()(char* s) const { g_free(s); }
};
using textoG = std::unique_ptr<char, liberaTexto>;

}  // namespace brasaforte
