#pragma once
// The gate every keyed page call passes before anything is dispatched.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/permissions.h"

namespace shell::detail {

struct GateResult {
  enum class Route { refused, program, group };
  Route route = Route::refused;
  std::string message;                     // refused: the rejection text
  std::string_view group, command;         // group: parts of the name as called
  std::vector<CallingContext> granted_by;  // the entries that granted the call, if any
};

std::string not_allowed_message(std::string_view command);

// `origin` is nothing when the page's address could not be read: no entry can accept such a call.
GateResult gate(const PermissionChecker& checker, std::string_view name,
                std::string_view window_label, std::string_view webview_label,
                const std::optional<CallOrigin>& origin);

}  // namespace shell::detail
