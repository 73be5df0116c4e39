// Loaded by WebKitGTK into every web process of the shell's web views. It gives each document a
// function that posts a channel message to the shell together with the address of the frame that
// holds the document, read here, where the page's scripts cannot alter it. The text is passed on
// whole, with its length, so that a NUL inside it cannot cut it short.
//
// The shell may answer the message itself with a call's outcome, (callback id, JSON text): the
// answer is handed to the page's channel script here, in the posting document only.

#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

// The name under which the page script finds the function, and the message's name.
constexpr const char post_name[] = "__ZENTROVA_POST__";
constexpr const char message_name[] = "zentrova-channel";

WebKitWebExtension* extension = nullptr;

// What one document's function knows: its frame and world (referenced) and its page.
struct Target {
  WebKitFrame* frame;
  WebKitScriptWorld* world;
  guint64 page_id;
};

void free_target(gpointer data) {
  auto* target = static_cast<Target*>(data);
  g_object_unref(target->frame);
  g_object_unref(target->world);
  delete target;
}

// What an answer needs to find the document that posted: that document's context, and its frame
// and world to tell whether the frame still holds it.
struct Pending {
  WebKitFrame* frame;
  WebKitScriptWorld* world;
  JSCContext* context;
};

void settle(GObject* page, GAsyncResult* result, gpointer data) {
  Pending* pending = static_cast<Pending*>(data);
  // No answer (a call the shell leaves unanswered, or one it answers by script) is no error here.
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  GVariant* params = reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
  JSCContext* now = webkit_frame_get_js_context_for_script_world(pending->frame, pending->world);
  // An answer for a document the frame has left goes nowhere.
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)")) &&
      now == pending->context) {
    guint32 id = 0;
    const gchar* json = nullptr;
    g_variant_get(params, "(u&s)", &id, &json);
    JSCValue* global = jsc_context_get_global_object(pending->context);
    JSCValue* internals = jsc_value_object_get_property(global, "__ZENTROVA_INTERNALS__");
    JSCValue* run = jsc_value_is_object(internals)
                        ? jsc_value_object_get_property(internals, "runCallback")
                        : nullptr;
    if (run != nullptr && jsc_value_is_function(run)) {
      JSCValue* value = jsc_value_new_from_json(pending->context, json);
      if (value != nullptr) {
        JSCValue* done = jsc_value_function_call(run, G_TYPE_UINT, id, JSC_TYPE_VALUE, value,
                                                 G_TYPE_NONE);
        if (done != nullptr) g_object_unref(done);
        g_object_unref(value);
      }
      // An exception thrown by the page's own callback stays the page's.
      jsc_context_clear_exception(pending->context);
    }
    if (run != nullptr) g_object_unref(run);
    g_object_unref(internals);
    g_object_unref(global);
  }
  if (now != nullptr) g_object_unref(now);
  if (reply != nullptr) g_object_unref(reply);
  g_object_unref(pending->frame);
  g_object_unref(pending->world);
  g_object_unref(pending->context);
  delete pending;
}

void post(JSCValue* text, gpointer data) {
  auto* target = static_cast<Target*>(data);
  if (text == nullptr || !jsc_value_is_string(text)) return;
  // Only the document the frame holds now speaks for it: a function kept from a document the
  // frame has left would otherwise be credited with the new document's address.
  JSCContext* now = webkit_frame_get_js_context_for_script_world(target->frame, target->world);
  const bool current = now != nullptr && now == jsc_context_get_current();
  if (!current) {
    if (now != nullptr) g_object_unref(now);
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(extension, target->page_id);
  if (page == nullptr) {
    g_object_unref(now);
    return;
  }
  const char* uri = webkit_frame_get_uri(target->frame);
  if (uri == nullptr || !g_utf8_validate(uri, -1, nullptr)) uri = "";
  GBytes* bytes = jsc_value_to_string_as_bytes(text);
  GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
  g_bytes_unref(bytes);
  WebKitUserMessage* message =
      webkit_user_message_new(message_name, g_variant_new("(s@ay)", uri, body));
  auto* pending = new Pending{WEBKIT_FRAME(g_object_ref(target->frame)),
                              WEBKIT_SCRIPT_WORLD(g_object_ref(target->world)), now};
  webkit_web_page_send_message_to_view(page, message, nullptr, &settle, pending);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  auto* target = new Target{WEBKIT_FRAME(g_object_ref(frame)),
                            WEBKIT_SCRIPT_WORLD(g_object_ref(world)), webkit_web_page_get_id(page)};
  JSCValue* function =
      jsc_value_new_function(context, post_name, G_CALLBACK(&post), target, &free_target,
                             G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  // Neither writable, enumerable nor configurable: the page cannot put another in its place.
  jsc_value_object_define_property_data(global, post_name, static_cast<JSCValuePropertyFlags>(0),
                                        function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
  extension = web_extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&on_window_object_cleared), nullptr);
}
