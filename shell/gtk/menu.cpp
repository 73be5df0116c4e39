// Menus of a GTK window: the menu bar above the web view, popups over it, and the keys of the
// menu bar's items. Native menus are built anew from each snapshot the menu group sends.

#include <algorithm>
#include <string>
#include <utility>

#include "gtk/gtk_backend.h"

namespace shell::gtk {
namespace {

// Key under which each leaf item keeps its command number, for on_menu_item to read back.
constexpr const char* command_key = "zentrova-menu-command";
// Icons whose larger side exceeds this many pixels are scaled down in icon_pixbuf.
constexpr int icon_pixels = 16;

// GTK's name of a key of detail::Accelerator.
std::string key_name(const std::string& key) {
  // A single character is lowercased, so "K" becomes "k"; other single characters pass unchanged.
  if (key.size() == 1) {
    return std::string(1, static_cast<char>(key[0] >= 'A' && key[0] <= 'Z' ? key[0] - 'A' + 'a'
                                                                             : key[0]));
  }
  // Names whose GTK spelling differs; any name not listed is passed to GTK as it is.
  static const std::pair<const char*, const char*> names[] = {
      {"Enter", "Return"},     {"Backspace", "BackSpace"}, {"PageUp", "Page_Up"},
      {"PageDown", "Page_Down"}, {"Space", "space"},       {"Plus", "plus"},
      {"Minus", "minus"},      {"Comma", "comma"},         {"Period", "period"},
  };
  for (const auto& [ours, theirs] : names) {
    if (key == ours) return theirs;
  }
  return key;  // F1..F24, Escape, Tab, Delete, Insert, Home, End, Up, Down, Left, Right
}

// Builds GTK's accelerator text: ctrl and shift with key "S" give "<Control><Shift>s". It returns
// false when GTK could not parse the text into a key.
bool parse_keys(const detail::Accelerator& a, guint* key, GdkModifierType* mods) {
  std::string text;
  if (a.ctrl) text += "<Control>";
  if (a.shift) text += "<Shift>";
  if (a.alt) text += "<Alt>";
  if (a.super) text += "<Super>";
  text += key_name(a.key);
  gtk_accelerator_parse(text.c_str(), key, mods);
  return *key != 0;
}

// Returns a new pixbuf that the caller must unref, or nullptr when a side is zero or the buffer is
// not width*height*4 bytes (a 32x32 icon needs 4096).
GdkPixbuf* icon_pixbuf(const detail::MenuIcon& icon) {
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                              static_cast<int>(icon.width),
                                              static_cast<int>(icon.height),
                                              static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  // The larger side is brought to 16 pixels: 32x32 becomes 16x16, while 100x3 gives 16 by 0.48,
  // which rounds to 0 and is raised to 1.
  const double scale =
      static_cast<double>(icon_pixels) / std::max(icon.width, icon.height);
  if (scale >= 1.0) return full;
  GdkPixbuf* small = gdk_pixbuf_scale_simple(
      full, std::max(1, static_cast<int>(icon.width * scale + 0.5)),
      std::max(1, static_cast<int>(icon.height * scale + 0.5)), GDK_INTERP_BILINEAR);
  g_object_unref(full);
  return small;
}

}  // namespace

// Each pointer is cleared before its widget is destroyed, so later calls see no menu.
void GtkNativeWindow::drop_menus() {
  if (popup_ != nullptr) gtk_widget_destroy(std::exchange(popup_, nullptr));
  if (menu_bar_ != nullptr) gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
}

// Builds one native item from its spec; submenus recurse through fill_menu, so a whole tree is
// built from one snapshot.
GtkWidget* GtkNativeWindow::menu_item(const detail::MenuItemSpec& spec) {
  using Kind = detail::MenuItemSpec::Kind;
  if (spec.kind == Kind::separator) return gtk_separator_menu_item_new();

  GtkWidget* item = spec.kind == Kind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  GtkWidget* label = gtk_accel_label_new(spec.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  // Lets the label show the accelerator that is later added to the item.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  GdkPixbuf* pixbuf = spec.icon ? icon_pixbuf(*spec.icon) : nullptr;
  if (pixbuf != nullptr) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), row);
    // The image widget keeps its own reference, so the one from icon_pixbuf is dropped here.
    g_object_unref(pixbuf);
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  if (spec.kind == Kind::check) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), spec.checked);
  }
  gtk_widget_set_sensitive(item, spec.enabled);

  guint key = 0;
  GdkModifierType mods{};
  if (spec.accelerator && parse_keys(*spec.accelerator, &key, &mods)) {
    // Shown-only keys appear in the label but are not installed, so pressing them does not
    // activate this item.
    if (spec.accelerator_shown_only) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    } else {
      // Installed in the window's accelerator group, so the keys activate the item even while the
      // menu is closed.
      gtk_widget_add_accelerator(item, "activate", accelerators_, key, mods, GTK_ACCEL_VISIBLE);
    }
  }

  // A submenu item carries no command and gets no activate handler; only leaves do.
  if (spec.kind == Kind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators_);
    fill_menu(GTK_MENU_SHELL(submenu), spec.items);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    g_object_set_data(G_OBJECT(item), command_key, GUINT_TO_POINTER(spec.command));
    g_signal_connect(item, "activate", G_CALLBACK(&on_menu_item), this);
  }
  return item;
}

void GtkNativeWindow::fill_menu(GtkMenuShell* shell, const detail::MenuSpec& items) {
  for (const detail::MenuItemSpec& spec : items) gtk_menu_shell_append(shell, menu_item(spec));
}

void GtkNativeWindow::on_menu_item(GtkMenuItem* item, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const auto command =
      static_cast<std::uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), command_key)));
  // Told from the loop, not from inside the menu's own signal: the answer may rebuild the menu
  // or close the window.
  detail::BackendHost& host = window->host_;
  // The window is looked up again by its label when the task runs, so a command for a window
  // closed in the meantime is dropped.
  post_task([&host, label = window->label_, command] {
    if (detail::NativeWindow* w = host.find_window(label)) host.menu_command(*w, command);
  });
}

// Replaces the whole menu bar; null leaves the window with none, and nothing happens once the
// window is gone.
void GtkNativeWindow::set_menu(const detail::MenuSpec* menu) {
  if (!alive_) return;
  if (menu_bar_ != nullptr) gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
  if (menu == nullptr) return;
  menu_bar_ = gtk_menu_bar_new();
  fill_menu(GTK_MENU_SHELL(menu_bar_), *menu);
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
  gtk_widget_show_all(menu_bar_);
}

void GtkNativeWindow::popup_menu(const detail::MenuSpec& menu,
                                 std::optional<detail::Point> position) {
  if (!alive_) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Before the window is realized there is no GdkWindow to place the popup on, so nothing is
  // shown.
  if (gdk == nullptr) return;
  if (popup_ != nullptr) gtk_widget_destroy(std::exchange(popup_, nullptr));
  popup_ = gtk_menu_new();
  fill_menu(GTK_MENU_SHELL(popup_), menu);
  gtk_menu_attach_to_widget(GTK_MENU(popup_), GTK_WIDGET(view_), nullptr);
  gtk_widget_show_all(popup_);

  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // A 1x1 rectangle anchored by its top-left corner, so the menu opens right at the point.
  GdkRectangle at{0, 0, 1, 1};
  if (position) {
    // From the web view's corner, which sits below the menu bar.
    GtkAllocation view{};
    gtk_widget_get_allocation(GTK_WIDGET(view_), &view);
    // Page coordinates are offset by the view's allocation inside the window: with the view
    // allocated at y 30, a point (10, 20) lands at (10, 50).
    at.x = view.x + static_cast<int>(position->x);
    at.y = view.y + static_cast<int>(position->y);
  } else if (pointer != nullptr) {
    // Without a position, the menu opens at the pointer's current place in the window.
    gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
  }
  // The page's call is no input event of GTK's: the popup is told which pointer it follows.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
  trigger->button.time = GDK_CURRENT_TIME;
  // Button 3 marks the synthetic event as a secondary-button press.
  trigger->button.button = 3;
  if (pointer != nullptr) gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(popup_), gdk, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  // Freeing the event also drops the window reference taken for it above.
  gdk_event_free(trigger);
}

void GtkNativeWindow::editing_command(std::string_view command) {
  if (!alive_) return;
  static const std::pair<std::string_view, const char*> commands[] = {
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
      {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  // Each known name runs the matching WebKit editing command; names not in the table do nothing.
  for (const auto& [name, webkit] : commands) {
    if (name == command) webkit_web_view_execute_editing_command(view_, webkit);
  }
}

}  // namespace shell::gtk
