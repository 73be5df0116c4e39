#pragma once
// The WebKitGTK backend: GTK 3 windows, one WebKitWebView each, one web context for all.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"

namespace shell::gtk {

class GtkBackend;

// The URI scheme on which the web views are served the embedded assets: zentrova://localhost/...
inline constexpr std::string_view local_scheme = "zentrova";

class GtkNativeWindow : public detail::NativeWindow {
 public:
  // `box` holds the menu bar, when there is one, above the web view.
  GtkNativeWindow(detail::BackendHost& host, const detail::WebviewSpec& spec, GtkWidget* window,
                  GtkWidget* box, WebKitWebView* view, WebKitUserContentManager* content);
  ~GtkNativeWindow() override;

  const std::string& label() const override { return label_; }
  std::string title() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override { return maximizable_; }
  bool is_minimizable() const override { return minimizable_; }
  bool is_closable() const override;
  bool is_visible() const override;
  bool is_enabled() const override;
  bool is_always_on_top() const override;
  double scale_factor() const override;
  detail::Size inner_size() const override;
  detail::Size outer_size() const override;
  detail::Point inner_position() const override;
  detail::Point outer_position() const override;
  void toggle_maximize() override;
  void toggle_devtools() override;
  void close() override;
  void eval(std::string_view script) override;
  std::shared_ptr<detail::CallAnswer> take_call_answer() override;
  std::string theme() const override;
  std::optional<detail::MonitorInfo> current_monitor() const override;
  void set_menu(const detail::MenuSpec* menu) override;
  void popup_menu(const detail::MenuSpec& menu, std::optional<detail::Point> position) override;
  void editing_command(std::string_view command) override;

  // Connects the signals; called once the shell holds the window.
  void connect();

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  // A channel message from the web process, with the address of the document that posted it.
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static void on_inspector_closed(WebKitWebInspector*, gpointer self);
  void disconnect();
  void drop_menus();
  void fill_menu(GtkMenuShell* shell, const detail::MenuSpec& items);
  GtkWidget* menu_item(const detail::MenuItemSpec& spec);
  static void on_menu_item(GtkMenuItem* item, gpointer self);

  // Files dragged over the web view become events of the page ("zentrova://drag-enter",
  // "-over", "-drop", "-leave"), and the web view never opens a dropped file itself.
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time,
                                 gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time,
                               gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data,
                           guint info, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  void drag_event(const char* name, bool with_paths, gint x, gint y);
  void end_drag();

  detail::BackendHost& host_;
  std::string label_;
  GtkWidget* window_;
  GtkWidget* box_;
  WebKitWebView* view_;
  GtkAccelGroup* accelerators_;   // the menu bar's keys; referenced
  GtkWidget* menu_bar_ = nullptr;
  GtkWidget* popup_ = nullptr;    // the last popup, kept until the next one or the window's end
  WebKitUserContentManager* content_;  // referenced
  bool maximizable_, minimizable_, always_on_top_;
  bool devtools_, devtools_open_ = false;
  bool alive_ = true;
  bool drag_drop_;
  // The channel message being received, while the shell reads it (not referenced), and what tells
  // the receiving code whether the window outlived the shell's reading.
  WebKitUserMessage* receiving_ = nullptr;
  std::shared_ptr<char> life_ = std::make_shared<char>();
  gulong destroy_handler_ = 0, message_handler_ = 0, inspector_handler_ = 0;
  std::vector<gulong> drag_handlers_;
  // The file drag in progress, if any.
  bool dragging_ = false, have_paths_ = false, drop_pending_ = false;
  std::vector<std::string> paths_;
  guint leave_source_ = 0;
};

class GtkBackend : public detail::Backend {
 public:
  explicit GtkBackend(detail::BackendHost& host) : host_(host) {}
  ~GtkBackend() override;

  base::Result<void> init() override;
  bool on_main_thread() const override;
  bool runtime_available() override { return true; }
  std::vector<detail::AssetOrigin> asset_origins() const override;
  base::Result<void> create_window(const detail::WebviewSpec& spec) override;
  void run() override;
  void quit() override;
  void post(std::function<void()> task) override;
  base::Result<detail::DecodedImage> decode_image(
      detail::ImageFormat format, std::span<const std::uint8_t> encoded) const override {
    return detail::decode_platform_image(format, encoded);
  }
  std::vector<detail::MonitorInfo> monitors() const override;
  std::optional<detail::MonitorInfo> primary_monitor() const override;
  detail::Point cursor_position() const override;

 private:
  base::Result<WebKitWebContext*> web_context(const detail::WebviewSpec& spec);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  detail::BackendHost& host_;
  WebKitWebContext* context_ = nullptr;  // referenced; shared by every window
  bool running_ = false;
  bool quit_requested_ = false;
};

detail::MonitorInfo monitor_info(GdkMonitor* monitor);

// Runs `task` from the main loop once it is idle (Backend::post).
void post_task(std::function<void()> task);

}  // namespace shell::gtk
