#include "core/groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "core/page_scripts.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

using nlohmann::json;

std::string type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

const json* find(const json& args, std::string_view key) {
  const auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

bool has(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// --- app ---------------------------------------------------------------------------------------

class AppGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::app::group; }

  bool handle(std::string_view command, CommandCall& call) override {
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
      const json args = call_args(call);
      auto event = string_arg(args, "event", call);
      if (!event) return true;
      auto handler = u32_arg(args, "handler", call);
      if (!handler) return true;
      // The application's own events (a back button, for one) do not occur on the desktop,
      // so the listener is kept and never called.
      listeners_.push_back({call.webview.label, *event, *handler});
      call.reply.resolve("null");
    } else if (command == "remove_listener") {
      const json args = call_args(call);
      auto event = string_arg(args, "event", call);
      if (!event) return true;
      auto id = u32_arg(args, "id", call);
      if (!id) return true;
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
  struct Listener {
    std::string webview, event;
    std::uint32_t handler;
  };
  std::vector<Listener> listeners_;
};

// --- event -------------------------------------------------------------------------------------

class EventGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::event::group; }
  std::string page_script() const override { return std::string(js::event_listeners); }

  bool handle(std::string_view command, CommandCall& call) override {
    if (!has(builtin::event::commands, command)) return false;
    const json args = call_args(call);
    auto event = string_arg(args, "event", call);
    if (!event) return true;
    if (!EventBus::valid_name(*event)) {
      call.reply.reject_message(invalid_args("event", call.command,
                                             "event names may hold only letters, digits, "
                                             "'-', '/', ':' and '_'"));
      return true;
    }
    if (command == "listen") {
      auto handler = u32_arg(args, "handler", call);
      if (!handler) return true;
      auto window = manager_.find_window(call.webview.window_label);
      auto window_id = window ? manager_.window_id(*window) : std::nullopt;
      if (!window_id) {
        call.reply.reject_message("window " + call.webview.window_label + " not found");
        return true;
      }
      const std::uint32_t id =
          manager_.events().listen(*window_id, call.webview.label, *event, *handler);
      call.reply.resolve(std::to_string(id));
    } else if (command == "unlisten") {
      auto id = u32_arg(args, "eventId", call);
      if (!id) return true;
      auto window = manager_.find_window(call.webview.window_label);
      if (auto window_id = window ? manager_.window_id(*window) : std::nullopt) {
        manager_.events().unlisten(*window_id, *event, *id);
      }
      call.reply.resolve("null");
    } else {
      std::optional<std::string> target;
      if (command == "emit_to") {
        const json* t = find(args, "target");
        if (t != nullptr && t->is_object()) t = find(*t, "label");
        if (t == nullptr || !t->is_string()) {
          call.reply.reject_message(
              invalid_args("target", call.command, "expected a web view's label"));
          return true;
        }
        target = t->get<std::string>();
      }
      const json* payload = find(args, "payload");
      const std::string payload_json = payload ? payload->dump() : "null";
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
    const json args = call_args(call);
    auto rid = u32_arg(args, "rid", call);
    if (!rid) return true;
    // No group of this shell hands resources out, so no id is valid.
    call.reply.reject_message("resource id " + std::to_string(*rid) + " is invalid");
    return true;
  }
};

// --- groups whose commands this shell does not offer -------------------------------------------

class UnavailableGroup : public Group {
 public:
  UnavailableGroup(Manager& manager, std::string_view name,
                   std::span<const std::string_view> commands, std::string message)
      : Group(manager), name_(name), commands_(commands), message_(std::move(message)) {}
  std::string_view name() const override { return name_; }

  bool handle(std::string_view command, CommandCall& call) override {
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
    const json args = call_args(call);
    auto id = u32_arg(args, "id", call);
    if (!id) return true;
    auto& entries = manager_.data_channel().entries;
    const auto it = entries.find(*id);
    if (it == entries.end()) {
      call.reply.reject_message("data channel " + std::to_string(*id) + " has nothing to fetch");
      return true;
    }
    std::string value = std::move(it->second);
    entries.erase(it);
    call.reply.resolve(std::move(value));
    return true;
  }
};

}  // namespace

std::string_view shell_version() { return ZENTROVA_SHELL_VERSION; }

json call_args(const CommandCall& call) {
  if (call.payload.kind != Payload::Kind::json) return json::object();
  // The channel has checked the text (and its depth) already.
  json parsed = json::parse(call.payload.json, nullptr, false);
  if (!parsed.is_object()) return json::object();
  return parsed;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}

std::optional<std::string> string_arg(const json& args, std::string_view key, CommandCall& call) {
  const json* value = find(args, key);
  if (value == nullptr) {
    call.reply.reject_message(
        invalid_args(key, call.command,
                     "command " + call.command + " missing required key " + std::string(key)));
    return std::nullopt;
  }
  if (!value->is_string()) {
    call.reply.reject_message(invalid_args(
        key, call.command, "invalid type: " + type_name(*value) + ", expected a string"));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::optional<std::string>> optional_string_arg(const json& args,
                                                              std::string_view key,
                                                              CommandCall& call) {
  const json* value = find(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    call.reply.reject_message(invalid_args(
        key, call.command, "invalid type: " + type_name(*value) + ", expected a string"));
    return std::nullopt;
  }
  return std::optional<std::string>(value->get<std::string>());
}

std::optional<std::uint32_t> u32_arg(const json& args, std::string_view key, CommandCall& call) {
  const json* value = find(args, key);
  if (value == nullptr) {
    call.reply.reject_message(
        invalid_args(key, call.command,
                     "command " + call.command + " missing required key " + std::string(key)));
    return std::nullopt;
  }
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }
  const std::string detail = value->is_number()
                                 ? "invalid value: " + value->dump() + ", expected u32"
                                 : "invalid type: " + type_name(*value) + ", expected u32";
  call.reply.reject_message(invalid_args(key, call.command, detail));
  return std::nullopt;
}

std::optional<double> number_arg(const json& args, std::string_view key, CommandCall& call) {
  const json* value = find(args, key);
  if (value == nullptr) {
    call.reply.reject_message(
        invalid_args(key, call.command,
                     "command " + call.command + " missing required key " + std::string(key)));
    return std::nullopt;
  }
  if (!value->is_number()) {
    call.reply.reject_message(invalid_args(
        key, call.command, "invalid type: " + type_name(*value) + ", expected a number"));
    return std::nullopt;
  }
  return value->get<double>();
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
std::unique_ptr<Group> make_image_group(Manager& manager) {
  return make_unavailable_group(manager, builtin::image::group, builtin::image::commands,
                                "images are not available in this shell");
}
std::unique_ptr<Group> make_menu_group(Manager& manager) {
  return make_unavailable_group(manager, builtin::menu::group, builtin::menu::commands,
                                "menus are not available in this shell");
}
std::unique_ptr<Group> make_data_channel(Manager& manager) {
  return std::make_unique<DataChannel>(manager);
}

}  // namespace shell::detail
