#include "core/gate.h"

#include "shell/builtin_commands.h"

namespace shell::detail {

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

GateResult gate(const PermissionChecker& checker, std::string_view name,
                std::string_view window_label, std::string_view webview_label,
                const std::optional<CallOrigin>& origin) {
  // The grant, if any, as the checker finds it for this page; none without a known origin.
  std::optional<std::vector<CallingContext>> granted;
  if (origin) granted = checker.test(name, window_label, webview_label, *origin);
  const bool own_manifest = checker.has_app_manifest();

  // A name with the built-in prefix is split into group and bare command.
  GateResult result;
  const bool builtin = name.substr(0, builtin::prefix.size()) == builtin::prefix;
  if (builtin) {
    const std::string_view rest = name.substr(builtin::prefix.size());
    const std::size_t sep = rest.find(builtin::separator);
    result.group = rest.substr(0, sep);
    result.command = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
  }

  // The grant is needed always for built-in commands; for the program's own only when the page is
  // remote or the program has a manifest of its own.
  const bool remote = !origin || std::holds_alternative<RemoteOrigin>(*origin);
  const bool counts = builtin || remote || own_manifest;

  // Where it is needed, only the data channel's fetch command passes without it.
  if (counts && name != builtin::fetch_command && !granted) {
    result.route = GateResult::Route::refused;
    result.message = not_allowed_message(name);
    return result;
  }
  if (granted) result.granted_by = std::move(*granted);
  result.route = builtin ? GateResult::Route::group : GateResult::Route::program;
  return result;
}

}  // namespace shell::detail
