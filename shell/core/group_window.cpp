// The window group (queries, the internal maximize toggle, the drag-region script) and the
// web-view group (listing, position, size, the internal developer-tools toggle).

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "core/groups.h"
#include "core/page_scripts.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

using nlohmann::json;

json point(Point p) { return {{"x", std::lround(p.x)}, {"y", std::lround(p.y)}}; }
json size(Size s) { return {{"width", std::lround(s.width)}, {"height", std::lround(s.height)}}; }
// Builds the object the page reads for a monitor: its name, outer position and size, the work area
// as a nested position and size, and the unrounded scale factor.
json monitor(const MonitorInfo& m) {
  return {{"name", m.name},
          {"position", point(m.position)},
          {"size", size(m.size)},
          {"workArea", {{"position", point(m.work_position)}, {"size", size(m.work_size)}}},
          {"scaleFactor", m.scale_factor}};
}
// An absent monitor becomes JSON null.
json monitor_or_null(const std::optional<MonitorInfo>& m) { return m ? monitor(*m) : json(); }

// Decides whether a command belongs to a group at all, before any argument is decoded.
bool known(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The window the call names with its `label` argument, else the calling one; rejects the call
// and gives nothing when there is no such window.
NativeWindow* target_window(Manager& manager, CommandCall& call) {
  auto label = decode_optional_string(call, call.command, "label");
  if (!label) {
    reject(call, label.error());
    return nullptr;
  }
  const std::string wanted = label->value_or(call.webview.window_label);
  NativeWindow* window = manager.find_window(wanted);
  // Callers must return true on a null result, because the reply has already been rejected here in
  // both failure cases.
  if (window == nullptr) call.reply.reject_message("window " + wanted + " not found");
  return window;
}

class WindowGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::window::group; }
  // The drag-region script is this group's page script, a fixed text with nothing filled in.
  std::string page_script() const override { return std::string(js::drag_region); }

  bool handle(std::string_view command, CommandCall& call) override {
    if (!known(builtin::window::commands, command)) return false;
    Backend& backend = manager_.backend();

    // Queries that need no window.
    if (command == "all_windows") {
      json labels = json::array();
      // Labels are listed in the order manager_.windows() gives them.
      for (NativeWindow* w : manager_.windows()) labels.push_back(w->label());
      return answer(call, labels);
    }
    if (command == "primary_monitor")
      return answer(call, monitor_or_null(backend.primary_monitor()));
    if (command == "available_monitors") {
      json all = json::array();
      for (const MonitorInfo& m : backend.monitors()) all.push_back(monitor(m));
      return answer(call, all);
    }
    if (command == "monitor_from_point") {
      auto x = decode_number(call, call.command, "x");
      if (!x) return reject(call, x.error());
      auto y = decode_number(call, call.command, "y");
      if (!y) return reject(call, y.error());
      // Bounds are half-open, and the first monitor in backend order that contains the point wins.
      // For a monitor at x 0 with width 1920, x 1919.5 matches while x 1920 falls to the next
      // monitor. A point on no monitor answers null.
      for (const MonitorInfo& m : backend.monitors()) {
        if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
            *y < m.position.y + m.size.height) {
          return answer(call, monitor(m));
        }
      }
      return answer(call, json());
    }
    // The cursor position is answered in the same rounded point form as window positions.
    if (command == "cursor_position") return answer(call, point(backend.cursor_position()));
    // Identifiers of other operating systems: none here.
    if (command == "activity_name" || command == "scene_identifier") return answer(call, json());

    // Every remaining command needs a window. Listed commands that are neither queries nor the
    // maximize toggle are rejected here, before the `label` argument is read.
    const auto query = queries().find(command);
    if (query == queries().end() && command != "internal_toggle_maximize") {
      call.reply.reject_message("window command " + std::string(command) +
                                " is not available in this shell");
      return true;
    }
    NativeWindow* window = target_window(manager_, call);
    if (window == nullptr) return true;
    if (command == "internal_toggle_maximize") {
      // The toggle runs only on a window that is both resizable and maximizable, and the call
      // answers null whether or not it ran.
      if (window->is_resizable() && window->is_maximizable()) window->toggle_maximize();
      return answer(call, json());
    }
    // `query` is valid here because the check above let only the maximize toggle through without a
    // table entry.
    return answer(call, query->second(*window));
  }

 private:
  using Query = std::function<json(NativeWindow&)>;

  // Replies with the serialized JSON text of `value` and returns true, so handlers can end with
  // it.
  static bool answer(CommandCall& call, const json& value) {
    call.reply.resolve(value.dump());
    return true;
  }

  // The table is built once, on first use, and shared by every WindowGroup. Each lambda turns one
  // window getter into JSON, and the string_view keys refer to string literals.
  static const std::map<std::string_view, Query>& queries() {
    static const std::map<std::string_view, Query> table = {
        {"scale_factor", [](NativeWindow& w) { return json(w.scale_factor()); }},
        {"inner_position", [](NativeWindow& w) { return point(w.inner_position()); }},
        {"outer_position", [](NativeWindow& w) { return point(w.outer_position()); }},
        {"inner_size", [](NativeWindow& w) { return size(w.inner_size()); }},
        {"outer_size", [](NativeWindow& w) { return size(w.outer_size()); }},
        {"is_fullscreen", [](NativeWindow& w) { return json(w.is_fullscreen()); }},
        {"is_minimized", [](NativeWindow& w) { return json(w.is_minimized()); }},
        {"is_maximized", [](NativeWindow& w) { return json(w.is_maximized()); }},
        {"is_focused", [](NativeWindow& w) { return json(w.is_focused()); }},
        {"is_decorated", [](NativeWindow& w) { return json(w.is_decorated()); }},
        {"is_resizable", [](NativeWindow& w) { return json(w.is_resizable()); }},
        {"is_maximizable", [](NativeWindow& w) { return json(w.is_maximizable()); }},
        {"is_minimizable", [](NativeWindow& w) { return json(w.is_minimizable()); }},
        {"is_closable", [](NativeWindow& w) { return json(w.is_closable()); }},
        {"is_visible", [](NativeWindow& w) { return json(w.is_visible()); }},
        {"is_enabled", [](NativeWindow& w) { return json(w.is_enabled()); }},
        {"is_always_on_top", [](NativeWindow& w) { return json(w.is_always_on_top()); }},
        {"title", [](NativeWindow& w) { return json(w.title()); }},
        {"theme", [](NativeWindow& w) { return json(w.theme()); }},
        {"current_monitor", [](NativeWindow& w) { return monitor_or_null(w.current_monitor()); }},
    };
    return table;
  }
};

class WebviewGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::webview::group; }

  // There is no query table here; each command that needs a window is handled inline after
  // target_window.
  bool handle(std::string_view command, CommandCall& call) override {
    if (!known(builtin::webview::commands, command)) return false;
    if (command == "all_webviews") {
      json all = json::array();
      // One web view per window, labelled as its window.
      for (NativeWindow* w : manager_.windows()) {
        all.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
      }
      call.reply.resolve(all.dump());
      return true;
    }
    // Only position, size and the developer-tools toggle reach a window; any other listed webview
    // command is rejected by name.
    if (command != "webview_position" && command != "webview_size" &&
        command != "internal_toggle_devtools") {
      call.reply.reject_message("webview command " + std::string(command) +
                                " is not available in this shell");
      return true;
    }
    NativeWindow* window = target_window(manager_, call);
    if (window == nullptr) return true;
    if (command == "webview_position") {
      // The web view fills its window's inner area.
      call.reply.resolve(point({0, 0}).dump());
    } else if (command == "webview_size") {
      // The size is the window's inner size, rounded like every other size here.
      call.reply.resolve(size(window->inner_size()).dump());
    } else {
      window->toggle_devtools();
      call.reply.resolve("null");
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Group> make_window_group(Manager& manager) {
  return std::make_unique<WindowGroup>(manager);
}
std::unique_ptr<Group> make_webview_group(Manager& manager) {
  return std::make_unique<WebviewGroup>(manager);
}

}  // namespace shell::detail
