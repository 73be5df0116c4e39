// The path group: well-known folders and operations on path texts with this system's separator.

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/groups.h"
#include "core/os.h"
#include "core/page_scripts.h"
#include "core/paths.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

using nlohmann::json;

// Picks the path style from this system's separator: a backslash selects Windows rules and any
// other character POSIX rules, so every path command below follows the platform it runs on.
paths::Style style() {
  return os::separator() == '\\' ? paths::Style::windows : paths::Style::posix;
}

class PathGroup : public Group {
 public:
  using Group::Group;
  std::string_view name() const override { return builtin::path::group; }
  // The page gets the separator and the list delimiter as one-character strings, which path_script
  // below fills into the path template.
  std::string page_script() const override {
    return path_script(std::string(1, os::separator()), std::string(1, os::delimiter()));
  }

  // Returns false only for commands outside this group. Every other branch returns true once the
  // reply has been resolved or rejected, including when an argument fails to decode.
  bool handle(std::string_view command, CommandCall& call) override {
    if (command == "known_directory") return known_directory(call);
    if (command == "resolve" || command == "join") {
      auto parts = string_list("paths", call);
      // string_list has already rejected the call when it gives nothing, so the command still
      // counts as handled.
      if (!parts) return true;
      // join needs no current folder, so it answers before the lookup that resolve depends on.
      if (command == "join") return answer(call, paths::join(*parts, style()));
      auto cwd = os::current_directory();
      if (!cwd) {
        call.reply.reject_message("the current folder is unknown");
        return true;
      }
      return answer(call, paths::resolve(*parts, *cwd, style()));
    }
    if (command == "normalize" || command == "dirname" || command == "extname" ||
        command == "basename" || command == "is_absolute") {
      auto path = decode_string(call, call.command, "path");
      if (!path) return reject(call, path.error());
      if (command == "normalize") return answer(call, paths::normalize(*path, style()));
      if (command == "dirname") return answer(call, paths::dirname(*path, style()));
      if (command == "extname") return answer(call, paths::extname(*path, style()));
      if (command == "is_absolute") {
        // Resolved with bare true or false text, so the page receives a JSON boolean rather than a
        // quoted string.
        call.reply.resolve(paths::is_absolute(*path, style()) ? "true" : "false");
        return true;
      }
      // Only basename reads the optional `ext` argument; the other four commands have returned by
      // this point.
      auto ext = decode_optional_string(call, call.command, "ext");
      if (!ext) return reject(call, ext.error());
      return answer(call, paths::basename(*path, *ext, style()));
    }
    return false;
  }

 private:
  static bool answer(CommandCall& call, std::string_view text) {
    call.reply.resolve(json_string(text));
    return true;
  }

  // Rejects the call and gives nothing when `key` is not an array of strings.
  static std::optional<std::vector<std::string>> string_list(std::string_view key,
                                                             CommandCall& call) {
    auto raw = decode_raw(call, call.command, key);
    if (!raw) {
      reject(call, raw.error());
      return std::nullopt;
    }
    if (!*raw) {
      reject(call, missing_key(call.command, key));
      return std::nullopt;
    }
    // The channel has checked the text already; only this member is read into a tree.
    const json list = json::parse(**raw, nullptr, false);
    std::vector<std::string> out;
    if (list.is_array()) {
      for (const json& item : list) {
        // The loop stops at the first non-string and leaves `out` shorter than the list. For ["a",
        // 1, "b"] it holds one item against three, so the size check fails and the call is
        // rejected. An empty array passes with an empty result.
        if (!item.is_string()) break;
        out.push_back(item.get<std::string>());
      }
      if (out.size() == list.size()) return out;
    }
    reject(call, invalid_args(key, call.command, "expected an array of strings"));
    return std::nullopt;
  }

  bool known_directory(CommandCall& call) {
    auto directory = decode_string(call, call.command, "directory");
    if (!directory) return reject(call, directory.error());
    auto sub = decode_optional_string(call, call.command, "path");
    if (!sub) return reject(call, sub.error());

    // Each row maps a directory name to a base folder. App rows add the configured identifier
    // below that folder, and `child` names one more folder below it.
    struct Known {
      std::string_view name;
      os::BaseDirectory base;
      bool app;                // below a folder named after the identifier
      std::string_view child;  // then this folder, if any
    };
    static constexpr std::array<Known, 11> table = {{
        {"home", os::BaseDirectory::home, false, ""},
        {"temp", os::BaseDirectory::temp, false, ""},
        {"cache", os::BaseDirectory::cache, false, ""},
        {"config", os::BaseDirectory::config, false, ""},
        {"data", os::BaseDirectory::data, false, ""},
        {"local_data", os::BaseDirectory::local_data, false, ""},
        {"app_cache", os::BaseDirectory::cache, true, ""},
        {"app_config", os::BaseDirectory::config, true, ""},
        {"app_data", os::BaseDirectory::data, true, ""},
        {"app_local_data", os::BaseDirectory::local_data, true, ""},
        {"app_log", os::BaseDirectory::local_data, true, "logs"},
    }};
    const Known* entry = nullptr;
    for (const Known& k : table) {
      if (k.name == *directory) entry = &k;
    }
    if (entry == nullptr) {
      call.reply.reject_message("unknown directory " + *directory);
      return true;
    }
    auto base = os::base_directory(entry->base);
    if (!base) {
      call.reply.reject_message("the " + *directory + " directory is unknown on this system");
      return true;
    }
    // Parts are joined in order: base folder, the identifier for app rows, the child folder, then
    // the optional `path`. For app_log with path "x.log" that gives local data, identifier, logs,
    // x.log, joined with this system's separator.
    std::vector<std::string> parts{*base};
    if (entry->app) parts.push_back(manager_.context().config.identifier);
    if (!entry->child.empty()) parts.emplace_back(entry->child);
    if (*sub) parts.push_back(**sub);
    return answer(call, paths::join(parts, style()));
  }
};

}  // namespace

// Only the first occurrence of each placeholder in the template is replaced, by the value run
// through json_string. A placeholder missing from the template leaves the script unchanged for
// that value.
std::string path_script(std::string_view separator, std::string_view delimiter) {
  std::string script(js::path_template);
  const auto fill = [&](std::string_view placeholder, std::string_view value) {
    const std::size_t at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), json_string(value));
  };
  fill("__ZENTROVA_PATH_SEPARATOR__", separator);
  fill("__ZENTROVA_PATH_DELIMITER__", delimiter);
  return script;
}

std::unique_ptr<Group> make_path_group(Manager& manager) {
  return std::make_unique<PathGroup>(manager);
}

}  // namespace shell::detail
