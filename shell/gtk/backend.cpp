/*
 * Runs the shell on GTK 3 and WebKitGTK: one toplevel window per web-view spec, with the
 * definition applied to the window and its web view. Embedded assets are served over a custom URI
 * scheme, and monitors and the cursor are reported in device pixels. All web views share one web
 * context, built lazily by the first create_window; that first spec's incognito flag, data folder
 * and proxy decide it for every later window. Tasks reach the GTK main loop as one-shot idle
 * sources. run and quit track the loop so that a quit before run keeps the loop from starting.
 */
#include <glib/gstdio.h>

#include <cstring>
#include <utility>

#include "core/origin.h"
#include "gtk/gtk_backend.h"
#include "runtime/runtime.h"

namespace shell::detail {

// The factory the shell calls; the host is held by reference and must outlive the backend.
std::unique_ptr<Backend> Backend::create(BackendHost& host) {
  return std::make_unique<gtk::GtkBackend>(host);
}

}  // namespace shell::detail

namespace shell::gtk {
namespace {

using detail::MonitorInfo;

// RAII for GObject references.
template <class T>
struct Ref {
  // Owns one GObject reference and drops it on destruction; release hands the reference out
  // without dropping it. Copying is deleted so that a reference is never dropped twice.
  T* p = nullptr;
  explicit Ref(T* ptr) : p(ptr) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p != nullptr) g_object_unref(p);
  }
  T* get() const { return p; }
  T* release() { return std::exchange(p, nullptr); }
};

void apply_window_settings(GtkWindow* window, const WindowDefinition& d) {
  gtk_window_set_title(window, d.title.c_str());
  // GTK sizes are logical pixels already; the scale factor is applied by GDK.
  gtk_window_set_default_size(window, static_cast<gint>(d.width), static_cast<gint>(d.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Minimum hints are sent when either side is set, and a missing side becomes 0. For example,
  // min_width 1024 with no min_height gives a minimum of 1024×0.
  if (d.min_width || d.min_height) {
    geometry.min_width = static_cast<gint>(d.min_width.value_or(0));
    geometry.min_height = static_cast<gint>(d.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    // A missing maximum side becomes G_MAXINT, so only the side that was given is limited.
    geometry.max_width = d.max_width ? static_cast<gint>(*d.max_width) : G_MAXINT;
    geometry.max_height = d.max_height ? static_cast<gint>(*d.max_height) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Geometry hints are only sent when at least one was set, so windows without limits keep GTK's
  // defaults.
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  gtk_window_set_focus_on_map(window, d.focus);
  gtk_window_set_accept_focus(window, d.focusable);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  // Centring takes precedence over an explicit position, and a position is applied only when both
  // x and y are given.
  if (d.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (d.x && d.y) {
    gtk_window_move(window, static_cast<gint>(*d.x), static_cast<gint>(*d.y));
  }
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
  // This changes GTK's default settings object, which every window of the process shares.
  if (d.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *d.theme == Theme::dark, nullptr);
  }
}

void apply_icon(GtkWindow* window, const Icon& icon) {
  // Four bytes per pixel, so a 16×16 icon needs exactly 1024 bytes. An empty or wrongly sized icon
  // is skipped without error, and the window keeps its current icon.
  const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return;
  // The pixbuf keeps its own copy of the pixels.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // RGB with alpha, 8 bits per channel, and a row stride of width × 4 with no padding.
  Ref<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

// Colour channels arrive as 0–255 and are divided by 255 into GdkRGBA's 0–1 range, so 255 becomes
// 1.0.
void apply_web_settings(WebKitWebView* view, const detail::WebviewSpec& spec) {
  const WindowDefinition& d = *spec.definition;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !d.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, spec.devtools);
  if (d.user_agent) webkit_settings_set_user_agent(settings, d.user_agent->c_str());
  if (d.background_color) {
    const Color& c = *d.background_color;
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
}

// Scripts are added in spec order, to the top frame only, and at document start, so they run
// before the page's own scripts. The caller receives a new reference to the manager; create_window
// hands it to a Ref.
WebKitUserContentManager* make_content_manager(const detail::WebviewSpec& spec) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const std::string& source : spec.page_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  return content;
}

// Returning G_SOURCE_REMOVE makes the task run once. GLib then calls delete_task on the same
// pointer to free it.
gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// The task is moved to the heap because the idle source carries only a raw pointer. Ownership
// passes to GLib until delete_task runs.
void post_task(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_task, new std::function<void()>(std::move(task)),
                  &delete_task);
}

// GDK gives logical coordinates, and each one is multiplied by the integer scale. For example,
// scale 2 turns 1920×1080 at (0, 0) into 3840×2160. The name stays empty when the monitor reports
// no model.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.scale_factor = scale;
  info.position = {static_cast<double>(geometry.x) * scale,
                   static_cast<double>(geometry.y) * scale};
  info.size = {static_cast<double>(geometry.width) * scale,
               static_cast<double>(geometry.height) * scale};
  info.work_position = {static_cast<double>(work.x) * scale, static_cast<double>(work.y) * scale};
  info.work_size = {static_cast<double>(work.width) * scale,
                    static_cast<double>(work.height) * scale};
  return info;
}

// Drops the shared web context's reference, which web_context took when it built the context.
GtkBackend::~GtkBackend() {
  if (context_ != nullptr) g_object_unref(context_);
}

// The module file is checked before GTK starts, so a missing file is reported even where no
// display is available.
base::Result<void> GtkBackend::init() {
  // Without it no page could reach the command channel.
  if (!g_file_test(ZENTROVA_WEB_PROCESS_MODULE, G_FILE_TEST_IS_REGULAR)) {
    return base::Error{std::string("the web processes' channel module is missing: ") +
                       ZENTROVA_WEB_PROCESS_MODULE};
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return base::Error{"failed to initialise GTK: cannot open the display"};
  }
  return {};
}

// The single origin that decide_origin treats as local when the scheme handler classifies a
// request.
std::vector<detail::AssetOrigin> GtkBackend::asset_origins() const {
  return {{std::string(local_scheme), "localhost"}};
}

bool GtkBackend::on_main_thread() const { return runtime::is_main_thread(); }

// Once built, the context is returned for every later spec unchanged. A persistent data folder is
// created with mode 0700, and its cache goes in a "cache" subfolder.
base::Result<WebKitWebContext*> GtkBackend::web_context(const detail::WebviewSpec& spec) {
  if (context_ != nullptr) return context_;
  const WindowDefinition& d = *spec.definition;
  WebKitWebsiteDataManager* data = nullptr;
  if (d.incognito) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    if (g_mkdir_with_parents(spec.data_directory.c_str(), 0700) != 0) {
      return base::Error{"cannot create the web view's data folder " + spec.data_directory + ": " +
                         std::strerror(errno)};
    }
    const std::string cache = spec.data_directory + "/cache";
    data = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                     spec.data_directory.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  }
  // This function's reference to the data manager is dropped when it returns.
  Ref<WebKitWebsiteDataManager> data_ref(data);
  if (d.proxy_url) {
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(d.proxy_url->href().c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  // WebKit loads web extensions from the folder that holds the channel module, which is how web
  // processes get the command channel.
  context_ = webkit_web_context_new_with_website_data_manager(data);
  gchar* modules = g_path_get_dirname(ZENTROVA_WEB_PROCESS_MODULE);
  webkit_web_context_set_web_extensions_directory(context_, modules);
  g_free(modules);
  if (!d.incognito) {
    // Cookies are kept on disk so that the vendor's sessions survive a restart.
    const std::string cookies = spec.data_directory + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // The handler receives `this` and no destroy notify, so the backend must outlive the context;
  // its destructor is where the context is released.
  const std::string scheme(local_scheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkBackend::on_scheme_request,
                                         this, nullptr);
  // Like http://zentrova.localhost on Windows: a secure context under the loopback domain.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context_), scheme.c_str());
  return context_;
}

// The response starts as status 500 with an empty body. Only a URI that decide_origin classifies
// as the local origin is looked up in the assets, and a missing path is asked for as "/".
void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  AssetResponse asset{500, {}, {}};
  // Only the own local origin is answered from the assets.
  const auto origin =
      detail::decide_origin(webkit_uri_scheme_request_get_uri(request), backend->asset_origins());
  if (origin && std::holds_alternative<LocalOrigin>(*origin)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    asset = backend->host_.asset_request(path != nullptr ? path : "/");
  }
  // The body is copied into GBytes and wrapped in a stream. The Refs drop this function's
  // references once WebKit has the response.
  GBytes* body = g_bytes_new(asset.body.data(), asset.body.size());
  Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  Ref<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(asset.status), nullptr);
  if (!asset.mime_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), asset.mime_type.c_str());
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The order is: shared context, content manager, web view and its settings, window and box, native
// window with signals, load, show, then hand-over to the host. A spec without a definition fails
// before anything is created.
base::Result<void> GtkBackend::create_window(const detail::WebviewSpec& spec) {
  if (spec.definition == nullptr) return base::Error{"window without a definition"};
  auto context = web_context(spec);
  if (!context.ok()) return context.error();

  // The Ref drops only this function's reference; the native window is given the pointer and keeps
  // its own reference.
  Ref<WebKitUserContentManager> content(make_content_manager(spec));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context,
                                            "user-content-manager", content.get(), nullptr));
  apply_web_settings(view, spec);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_settings(GTK_WINDOW(window), *spec.definition);
  if (spec.icon) apply_icon(GTK_WINDOW(window), *spec.icon);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  auto native = std::make_unique<GtkNativeWindow>(host_, spec, window, box, view, content.get());
  native->connect();
  webkit_web_view_load_uri(view, spec.start_url.c_str());
  // For a hidden window only the box and web view are shown, so the contents are already visible
  // when the window itself is shown later.
  if (spec.definition->visible)
    gtk_widget_show_all(window);
  else
    gtk_widget_show_all(box);
  if (spec.definition->focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  // Last: from here the shell owns the window. Its web view is there already, so it joins at once.
  GtkNativeWindow& joined = *native;
  host_.window_created(std::move(native));
  host_.window_joined(joined);
  return {};
}

// A quit requested before run makes run return at once. running_ is true only while gtk_main is on
// the stack.
void GtkBackend::run() {
  if (quit_requested_) return;
  running_ = true;
  gtk_main();
  running_ = false;
}

// gtk_main_quit is called only while the loop runs, at most once. The flag is always set, so a
// later run does nothing.
void GtkBackend::quit() {
  if (running_ && !quit_requested_) gtk_main_quit();
  quit_requested_ = true;
}

void GtkBackend::post(std::function<void()> task) { post_task(std::move(task)); }

// Without a display the list is empty. Otherwise it follows GDK's monitor order.
std::vector<MonitorInfo> GtkBackend::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<MonitorInfo> GtkBackend::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a primary one, X servers put the first monitor first.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

// The pointer position is logical and is scaled by the factor of the monitor under it, or by 1
// when none is found. Without a display, seat or pointer the result is (0, 0).
detail::Point GtkBackend::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {0, 0};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

}  // namespace shell::gtk
