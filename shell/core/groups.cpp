/*
 * Defines the app, event, resources and data-channel command groups, a group that rejects every
 * command of a listed set with one fixed message, and the helpers they share. Each group's handle
 * returns false for a command it does not own, and true once it has replied, whether by resolving
 * or rejecting. Because of this, reject always returns true and handlers end with `return
 * reject(...)`. calling_window turns the calling web view's window label into a window id, which
 * the resources and data-channel groups use to tie resources and queued data to that window. The
 * make_ functions build each group around the given manager.
 */
#include "core/groups.h"

#include <algorithm>
#include <span>

#include "core/page_scripts.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

bool has(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// --- app ---------------------------------------------------------------------------------------

class AppGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::app::group; }

  bool handle(std::string_view command, CommandCall& call) override {
    // The context is read fresh on each call, and the version, name and identifier are sent as
    // JSON strings.
    const ApplicationContext& context = manager_.context();
    if (command == "version") {
      call.reply.resolve(json_string(context.package_info.version.to_string()));
    } else if (command == "name") {
      call.reply.resolve(json_string(context.package_info.name));
    } else if (command == "identifier") {
      call.reply.resolve(json_string(context.config.identifier));
    } else if (command == "shell_version") {
      call.reply.resolve(json_string(shell_version()));
    } else if (command == "packaging_type") {
      // Nothing records how the program was installed.
      call.reply.resolve("null");
    } else if (command == "supports_multiple_windows") {
      call.reply.resolve("true");
    } else if (command == "register_listener") {
      // register_listener and remove_listener only edit listeners_, which lives as long as this
      // group object.
      auto event = decode_string(call, call.command, "event");
      if (!event) return reject(call, event.error());
      auto handler = decode_u32(call, call.command, "handler");
      if (!handler) return reject(call, handler.error());
      // The application's own events (a back button, for one) do not occur on the desktop,
      // so the listener is kept and never called.
      listeners_.push_back({call.webview.label, *event, *handler});
      call.reply.resolve("null");
    } else if (command == "remove_listener") {
      auto event = decode_string(call, call.command, "event");
      if (!event) return reject(call, event.error());
      auto id = decode_u32(call, call.command, "id");
      if (!id) return reject(call, id.error());
      // Removes every stored listener with the same web view, event and handler. The page's `id`
      // argument is compared with the stored handler number, and a call that matches nothing still
      // answers null.
      std::erase_if(listeners_, [&](const Listener& l) {
        return l.webview == call.webview.label && l.event == *event && l.handler == *id;
      });
      call.reply.resolve("null");
    } else if (has(builtin::app::commands, command)) {
      call.reply.reject_message("app command " + std::string(command) +
                                " is not available in this shell");
    } else {
      return false;
    }
    return true;
  }

 private:
  // One registration: the label of the web view that asked, the event name and the page's handler
  // number.
  struct Listener {
    std::string webview, event;
    std::uint32_t handler;
  };
  std::vector<Listener> listeners_;
};

// The web view `target` names: its label as a string, or an object's `label`; none otherwise.
std::optional<std::string> target_label(const CommandCall& call) {
  // A missing `target`, or one that fails to decode, gives nothing.
  auto raw = decode_raw(call, call.command, "target");
  if (!raw || !*raw) return std::nullopt;
  // Text starting with '{' is read as an object and its `label` is taken; anything else is decoded
  // as a string. So {"label":"main"} and "main" both give main, while an object without a label
  // gives nothing.
  base::Result<std::optional<std::string>> label =
      (**raw)[0] == '{'
          ? decode_optional_string(Payload::from_json(std::string(**raw)), call.command, "label")
          : decode_optional_string(call, call.command, "target");
  if (!label) return std::nullopt;
  return *label;
}

// --- event -------------------------------------------------------------------------------------

class EventGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::event::group; }
  std::string page_script() const override { return std::string(js::event_listeners); }

  bool handle(std::string_view command, CommandCall& call) override {
    if (!has(builtin::event::commands, command)) return false;
    // The event name is decoded and checked before the command is told apart, so listen, unlisten
    // and both emits all reject a malformed name.
    auto event = decode_string(call, call.command, "event");
    if (!event) return reject(call, event.error());
    if (!EventBus::valid_name(*event)) {
      return reject(call, invalid_args("event", call.command,
                                       "event names may hold only letters, digits, "
                                       "'-', '/', ':' and '_'"));
    }
    if (command == "listen") {
      auto handler = decode_u32(call, call.command, "handler");
      if (!handler) return reject(call, handler.error());
      // The listener is registered under the calling window's id; with no such window the call is
      // rejected and nothing is registered.
      auto window = manager_.find_window(call.webview.window_label);
      auto window_id = window ? manager_.window_id(*window) : std::nullopt;
      if (!window_id) {
        call.reply.reject_message("window " + call.webview.window_label + " not found");
        return true;
      }
      const std::uint32_t id =
          manager_.events().listen(*window_id, call.webview.label, *event, *handler);
      // The new listener's id goes back as a bare JSON number.
      call.reply.resolve(std::to_string(id));
    } else if (command == "unlisten") {
      auto id = decode_u32(call, call.command, "eventId");
      if (!id) return reject(call, id.error());
      auto window = manager_.find_window(call.webview.window_label);
      // With no calling window there is nothing to remove, and the call still answers null.
      if (auto window_id = window ? manager_.window_id(*window) : std::nullopt) {
        manager_.events().unlisten(*window_id, *event, *id);
      }
      call.reply.resolve("null");
    } else {
      std::optional<std::string> target;
      // Only emit_to needs a target; plain emit leaves it empty and takes the two-argument emit.
      if (command == "emit_to") {
        target = target_label(call);
        if (!target) {
          return reject(call,
                        invalid_args("target", call.command, "expected a web view's label"));
        }
      }
      // The page's own JSON text is handed on as written.
      auto payload = decode_raw(call, call.command, "payload");
      if (!payload) return reject(call, payload.error());
      // A missing payload is sent as the JSON text null.
      const std::string_view payload_json = payload->value_or("null");
      if (target)
        manager_.emit(*event, payload_json, std::string_view(*target));
      else
        manager_.emit(*event, payload_json);
      call.reply.resolve("null");
    }
    return true;
  }
};

// --- resources ---------------------------------------------------------------------------------

class ResourcesGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::resources::group; }

  bool handle(std::string_view command, CommandCall& call) override {
    if (command != "close") return false;
    auto rid = decode_u32(call, call.command, "rid");
    if (!rid) return reject(call, rid.error());
    // Without a calling window the close fails with the same "resource id ... is invalid" message;
    // otherwise close gets the caller's window id as owner.
    const auto owner = calling_window(manager_, call);
    auto closed = owner ? manager_.resources().close(*rid, *owner)
                        : base::Result<void>(base::Error{"resource id " + std::to_string(*rid) +
                                                         " is invalid"});
    if (!closed) return reject(call, closed.error());
    call.reply.resolve("null");
    return true;
  }
};

// --- groups whose commands this shell does not offer -------------------------------------------

class UnavailableGroup : public Group {
 public:
  // name_ and commands_ are views, so the name and command list passed in must outlive the group;
  // the message is moved into an owned string.
  UnavailableGroup(Manager& manager, std::string_view name,
                   std::span<const std::string_view> commands, std::string message)
      : Group(manager), name_(name), commands_(commands), message_(std::move(message)) {}
  std::string_view name() const override { return name_; }

  bool handle(std::string_view command, CommandCall& call) override {
    // Every listed command gets the same message, whatever its arguments.
    if (!has(commands_, command)) return false;
    call.reply.reject_message(message_);
    return true;
  }

 private:
  std::string_view name_;
  std::span<const std::string_view> commands_;
  std::string message_;
};

// --- data channel ------------------------------------------------------------------------------

class DataChannel : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::channel::group; }

  bool handle(std::string_view command, CommandCall& call) override {
    if (command != builtin::channel::fetch) return false;
    auto id = decode_u32(call, call.command, "id");
    if (!id) return reject(call, id.error());
    const auto window_id = calling_window(manager_, call);
    // An entry is taken only when the calling window exists, and take also gets the id, the window
    // id and the calling web view's label. Any failure ends in one message naming the id.
    NativeWindow* window = window_id ? manager_.find_window(*window_id) : nullptr;
    auto entry = window ? manager_.data_channel().take(*id, *window_id, call.webview.label)
                        : std::nullopt;
    if (!entry) {
      call.reply.reject_message("data channel " + std::to_string(*id) + " has nothing to fetch");
      return true;
    }
    // The parts go out before the fetch's own answer, which tells the page they are complete
    // and whether the queued answer was a resolve.
    for (const std::string& script : answer_part_scripts(*id, entry->json)) window->eval(script);
    call.reply.resolve(entry->ok ? "true" : "false");
    return true;
  }
};

}  // namespace

// The version text comes from a build-time macro.
std::string_view shell_version() { return ZENTROVA_SHELL_VERSION; }

// Gives nothing when no window carries the caller's window label, or when the manager has no id
// for that window.
std::optional<std::uint64_t> calling_window(const Manager& manager, const CommandCall& call) {
  NativeWindow* window = manager.find_window(call.webview.window_label);
  return window ? manager.window_id(*window) : std::nullopt;
}

bool reject(CommandCall& call, const base::Error& error) {
  call.reply.reject_message(error.message);
  return true;
}

std::unique_ptr<Group> make_event_group(Manager& manager) {
  return std::make_unique<EventGroup>(manager);
}
std::unique_ptr<Group> make_app_group(Manager& manager) {
  return std::make_unique<AppGroup>(manager);
}
std::unique_ptr<Group> make_resources_group(Manager& manager) {
  return std::make_unique<ResourcesGroup>(manager);
}
std::unique_ptr<Group> make_unavailable_group(Manager& manager, std::string_view name,
                                              std::span<const std::string_view> commands,
                                              std::string message) {
  return std::make_unique<UnavailableGroup>(manager, name, commands, std::move(message));
}
std::unique_ptr<Group> make_data_channel(Manager& manager) {
  return std::make_unique<DataChannel>(manager);
}

}  // namespace shell::detail
