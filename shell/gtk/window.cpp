/*
 * Backs one shell window on GTK: a GtkWindow holding a box and a WebKit web view, whose signals
 * carry page channel messages, file drags and window destruction to the shell's BackendHost.
 * connect wires the handlers and disconnect removes them; on_destroy and the destructor share that
 * teardown, and alive_ makes later calls return once GTK has destroyed the widgets. A channel
 * message is held in receiving_ only while the host handles it, so take_call_answer can turn it
 * into a MessageAnswer that replies to the posting document. File drags move through dragging_,
 * have_paths_ and drop_pending_ until a drop or a deferred leave ends them.
 */
#include <cctype>
#include <memory>
#include <utility>
#include <nlohmann/json.hpp>

#include "gtk/gtk_backend.h"

namespace shell::gtk {
namespace {

// Gives a zero state when the window is not realized, so the state queries below read false.
GdkWindowState window_state(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  return gdk != nullptr ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(detail::BackendHost& host, const detail::WebviewSpec& spec,
                                 GtkWidget* window, GtkWidget* box, WebKitWebView* view,
                                 WebKitUserContentManager* content)
    : host_(host),
      label_(spec.label),
      window_(window),
      box_(box),
      view_(view),
      accelerators_(gtk_accel_group_new()),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
      maximizable_(spec.definition->maximizable),
      minimizable_(spec.definition->minimizable),
      always_on_top_(spec.definition->always_on_top),
      devtools_(spec.devtools),
      drag_drop_(spec.definition->drag_drop_enabled) {
  // Attached once here; menu_item installs item keys into this group.
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
}

// Runs the same teardown as on_destroy, and destroys the window itself only when GTK has not
// already done so.
GtkNativeWindow::~GtkNativeWindow() {
  end_drag();
  disconnect();
  if (alive_) {
    alive_ = false;
    drop_menus();
    gtk_widget_destroy(window_);
  }
  g_object_unref(accelerators_);
  g_object_unref(content_);
}

// Handler ids are kept so that disconnect removes exactly these handlers.
void GtkNativeWindow::connect() {
  destroy_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(&on_destroy), this);
  message_handler_ =
      g_signal_connect(view_, "user-message-received", G_CALLBACK(&on_user_message), this);
  inspector_handler_ = g_signal_connect(webkit_web_view_get_inspector(view_), "closed",
                                        G_CALLBACK(&on_inspector_closed), this);
  if (drag_drop_) {
    // Connected before the web view's own handlers run, so that a file drag never reaches them.
    drag_handlers_ = {
        g_signal_connect(view_, "drag-motion", G_CALLBACK(&on_drag_motion), this),
        g_signal_connect(view_, "drag-drop", G_CALLBACK(&on_drag_drop), this),
        g_signal_connect(view_, "drag-data-received", G_CALLBACK(&on_drag_data), this),
        g_signal_connect(view_, "drag-leave", G_CALLBACK(&on_drag_leave), this)};
  }
}

void GtkNativeWindow::disconnect() {
  if (destroy_handler_ != 0) g_signal_handler_disconnect(window_, destroy_handler_);
  if (message_handler_ != 0) g_signal_handler_disconnect(view_, message_handler_);
  if (inspector_handler_ != 0) {
    g_signal_handler_disconnect(webkit_web_view_get_inspector(view_), inspector_handler_);
  }
  for (gulong handler : drag_handlers_) g_signal_handler_disconnect(view_, handler);
  drag_handlers_.clear();
  // Zeroed ids mark the handlers as gone, so a second call does nothing.
  destroy_handler_ = message_handler_ = inspector_handler_ = 0;
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // The web view goes with its window; nothing of it may be used from here on.
  if (window->inspector_handler_ != 0) {
    g_signal_handler_disconnect(webkit_web_view_get_inspector(window->view_),
                                window->inspector_handler_);
    window->inspector_handler_ = 0;
  }
  window->end_drag();
  window->disconnect();
  window->drop_menus();
  // After this, set_menu, popup_menu, eval and editing_command return at once.
  window->alive_ = false;
  // Last: the shell lets go of the window, which deletes it.
  window->host_.window_destroyed(*window);
}

// Returns FALSE for messages of any other name, so other handlers still see them; a channel
// message of the wrong shape is consumed and dropped.
gboolean GtkNativeWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                          gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (g_strcmp0(webkit_user_message_get_name(message), "zentrova-channel") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(say)"))) return TRUE;
  const gchar* address = nullptr;
  GVariant* body = nullptr;
  g_variant_get(params, "(&s@ay)", &address, &body);
  gsize size = 0;
  // The body is a byte array of size bytes with no terminating NUL; it is handed on as a
  // string_view with its length, so inner NULs stay.
  const auto* text = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
  // The address is the posting document's, as its web process read it. The call may close the
  // window: after it, `window` is used only once its life token says it is still there.
  window->receiving_ = message;
  // The weak copy expires if the window, and with it life_, is deleted during the call.
  const std::weak_ptr<char> life = window->life_;
  window->host_.channel_message(*window, address, std::string_view(text != nullptr ? text : "", size));
  // A message no answer took is let go unanswered: its outcome, if any, comes as a script.
  if (!life.expired()) window->receiving_ = nullptr;
  g_variant_unref(body);
  return TRUE;
}

namespace {

// Answers a channel message with (callback id, JSON text), which the web process hands to the
// posting document's channel script.
class MessageAnswer final : public detail::CallAnswer {
 public:
  // Holds its own reference to the message, so a reply is still possible after on_user_message
  // returns.
  explicit MessageAnswer(WebKitUserMessage* message)
      : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  MessageAnswer(const MessageAnswer&) = delete;
  MessageAnswer& operator=(const MessageAnswer&) = delete;
  ~MessageAnswer() override { release(); }

  // Replies at most once: release clears message_, so later calls return at once.
  void settle(std::uint32_t id, std::string_view json_value) override {
    if (message_ == nullptr) return;
    const std::string json(json_value);
    // The reply carries the message's own name and the (id, JSON) pair.
    webkit_user_message_send_reply(
        message_, webkit_user_message_new(webkit_user_message_get_name(message_),
                                          g_variant_new("(us)", id, json.c_str())));
    release();
  }

 private:
  // Runs at most once per answer, because message_ is exchanged for null.
  void release() {
    if (message_ == nullptr) return;
    // The engine's objects belong to the main thread, wherever the last handle was let go.
    g_main_context_invoke(
        nullptr,
        [](gpointer message) -> gboolean {
          g_object_unref(message);
          return G_SOURCE_REMOVE;
        },
        std::exchange(message_, nullptr));
  }

  WebKitUserMessage* message_;
};

}  // namespace

// Non-null only while on_user_message is inside channel_message; the first caller takes the
// message and any later caller gets nullptr.
std::shared_ptr<detail::CallAnswer> GtkNativeWindow::take_call_answer() {
  WebKitUserMessage* message = std::exchange(receiving_, nullptr);
  if (message == nullptr) return nullptr;
  return std::make_shared<MessageAnswer>(message);
}

// Keeps devtools_open_ in step when the inspector is closed from its own window, so the next
// toggle_devtools shows it again.
void GtkNativeWindow::on_inspector_closed(WebKitWebInspector*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->devtools_open_ = false;
}

namespace {

// Only drags that offer text/uri-list are handled here; others stay with the web view.
bool carries_uri_list(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

void request_uri_list(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

}  // namespace

// Positions are scaled by the window's factor: (100, 40) at scale 2 is sent as (200, 80).
void GtkNativeWindow::drag_event(const char* name, bool with_paths, gint x, gint y) {
  const double scale = scale_factor();
  nlohmann::json payload = {{"position", {{"x", x * scale}, {"y", y * scale}}}};
  if (with_paths) payload["paths"] = paths_;
  host_.emit(name, payload.dump(), label_);
}

// Cancels a pending leave and clears all drag state, ready for the next drag.
void GtkNativeWindow::end_drag() {
  if (leave_source_ != 0) g_source_remove(leave_source_);
  leave_source_ = 0;
  dragging_ = have_paths_ = drop_pending_ = false;
  paths_.clear();
}

gboolean GtkNativeWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                         guint time, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (!carries_uri_list(context)) return FALSE;  // the web view's own drag and drop
  if (window->leave_source_ != 0) {
    // Back inside before the leave was told.
    g_source_remove(window->leave_source_);
    window->leave_source_ = 0;
  }
  // The first motion only asks for the file list; drag-over is reported once the paths have
  // arrived.
  if (!window->dragging_) {
    window->dragging_ = true;
    request_uri_list(widget, context, time);
  } else if (window->have_paths_) {
    window->drag_event("zentrova://drag-over", false, x, y);
  }
  // Tells the source that the drop would be a copy.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean GtkNativeWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Drags this window did not take up stay with the web view.
  if (!window->dragging_) return FALSE;
  if (window->leave_source_ != 0) {
    g_source_remove(window->leave_source_);
    window->leave_source_ = 0;
  }
  // If the list is already in, the drop is reported at once; otherwise drop_pending_ makes
  // on_drag_data report it when the data arrives.
  if (window->have_paths_) {
    window->drag_event("zentrova://drag-drop", true, x, y);
    // Reports success without asking the source to delete its data.
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->end_drag();
  } else {
    window->drop_pending_ = true;
    request_uri_list(widget, context, time);
  }
  return TRUE;
}

void GtkNativeWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (!window->dragging_) return;  // asked for by the web view itself
  // Stopped so that the web view's own handler never sees the file list.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  window->paths_.clear();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // URIs that are not local files are skipped, so paths_ may be empty.
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        window->paths_.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  window->have_paths_ = true;
  if (window->drop_pending_) {
    window->drag_event("zentrova://drag-drop", true, x, y);
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->end_drag();
  } else {
    window->drag_event("zentrova://drag-enter", true, x, y);
  }
}

void GtkNativeWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Ignored outside a drag, or when a leave is already pending.
  if (!window->dragging_ || window->leave_source_ != 0) return;
  // GTK leaves right before it drops: only a leave that no drop follows is told.
  window->leave_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkNativeWindow*>(data);
        w->leave_source_ = 0;
        if (w->dragging_ && !w->drop_pending_) {
          w->host_.emit("zentrova://drag-leave", "null", w->label_);
          w->end_drag();
        }
        return G_SOURCE_REMOVE;
      },
      window);
}

std::string GtkNativeWindow::title() const {
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return title != nullptr ? title : "";
}

bool GtkNativeWindow::is_maximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }
bool GtkNativeWindow::is_minimized() const {
  return (window_state(window_) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
bool GtkNativeWindow::is_fullscreen() const {
  return (window_state(window_) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
bool GtkNativeWindow::is_focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }
bool GtkNativeWindow::is_decorated() const { return gtk_window_get_decorated(GTK_WINDOW(window_)); }
bool GtkNativeWindow::is_resizable() const { return gtk_window_get_resizable(GTK_WINDOW(window_)); }
bool GtkNativeWindow::is_closable() const { return gtk_window_get_deletable(GTK_WINDOW(window_)); }
bool GtkNativeWindow::is_visible() const { return gtk_widget_get_visible(window_); }
bool GtkNativeWindow::is_enabled() const { return gtk_widget_get_sensitive(window_); }
bool GtkNativeWindow::is_always_on_top() const {
  // True from the spec's flag alone, or from the window state.
  return always_on_top_ || (window_state(window_) & GDK_WINDOW_STATE_ABOVE) != 0;
}

// GTK's scale is a whole number, so the sizes and positions below are logical values times 1, 2
// and so on.
double GtkNativeWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

// The size GTK reports in logical pixels, times the scale: 800x600 at scale 2 gives 1600x1200.
detail::Size GtkNativeWindow::inner_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const double scale = scale_factor();
  return {width * scale, height * scale};
}

// Includes decorations through the frame extents; before realization it falls back to inner_size.
detail::Size GtkNativeWindow::outer_size() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const double scale = scale_factor();
  return {frame.width * scale, frame.height * scale};
}

// Origin of the client area on screen, or (0, 0) before realization.
detail::Point GtkNativeWindow::inner_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  int x = 0, y = 0;
  if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
  const double scale = scale_factor();
  return {x * scale, y * scale};
}

detail::Point GtkNativeWindow::outer_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return inner_position();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const double scale = scale_factor();
  return {frame.x * scale, frame.y * scale};
}

void GtkNativeWindow::toggle_maximize() {
  if (is_maximized())
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

// Does nothing unless the spec allowed devtools; devtools_open_ tracks the inspector and is reset
// by on_inspector_closed.
void GtkNativeWindow::toggle_devtools() {
  if (!devtools_) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (devtools_open_) {
    webkit_web_inspector_close(inspector);
    devtools_open_ = false;
  } else {
    webkit_web_inspector_show(inspector);
    devtools_open_ = true;
  }
}

// Requests a close as the title bar's button would, rather than destroying the window directly.
void GtkNativeWindow::close() { gtk_window_close(GTK_WINDOW(window_)); }

void GtkNativeWindow::eval(std::string_view script) {
  if (!alive_) return;
  // The length is passed explicitly, so the script need not be NUL-terminated; its result and
  // errors are not collected.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Gives "dark" when dark is preferred or the theme name contains "dark" in any case, as in
// "Theme-Dark"; otherwise gives "light".
std::string GtkNativeWindow::theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  std::string theme_name = name != nullptr ? name : "";
  g_free(name);
  for (char& c : theme_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefer_dark || theme_name.find("dark") != std::string::npos ? "dark" : "light";
}

std::optional<detail::MonitorInfo> GtkNativeWindow::current_monitor() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return std::nullopt;
  // The monitor showing the window; there is none before realization or when GDK finds none.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

}  // namespace shell::gtk
