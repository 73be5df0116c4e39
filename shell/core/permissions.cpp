/*
 * Decides whether a page call to a command is permitted. A denied entry that accepts the call
 * refuses it outright; otherwise the command's allowed entries that accept the call are handed
 * back. Each entry's accepts checks the origin first, then the web-view and window label patterns.
 * Both lookups in test run under the checker's mutex.
 */
#include "shell/permissions.h"

#include <utility>

namespace shell {
namespace {

// Stops at the first matching pattern; an empty list matches nothing.
bool any_matches(const PatternList& patterns, std::string_view label) {
  for (const glob::Pattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

// The entries of one command that accept the call, in stored order.
std::vector<CallingContext> accepting(const std::vector<CallingContext>& entries,
                                      const CallOrigin& origin, std::string_view window_label,
                                      std::string_view webview_label) {
  std::vector<CallingContext> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].accepts(origin, window_label, webview_label)) continue;
    // One block for every entry still to come: a refused call allocates nothing.
    if (kept.empty()) kept.reserve(entries.size() - i);
    kept.push_back(entries[i]);
  }
  return kept;
}

}  // namespace

bool CallingContext::accepts(const CallOrigin& call_origin, std::string_view window_label,
                             std::string_view webview_label) const {
  bool origin_ok;
  // A local entry takes only local calls. A remote entry takes only remote calls whose parsed
  // address its URL pattern matches.
  if (std::holds_alternative<LocalOrigin>(origin)) {
    origin_ok = std::holds_alternative<LocalOrigin>(call_origin);
  } else {
    const auto* remote = std::get_if<RemoteOrigin>(&call_origin);
    origin_ok =
        remote != nullptr && std::get<RemoteUrlPattern>(origin).pattern->test(remote->address);
  }
  if (!origin_ok) return false;
  // An empty web-view list accepts nothing and leaves the decision to the window labels.
  return any_matches(webview_labels, webview_label) || any_matches(window_labels, window_label);
}

PermissionChecker::PermissionChecker(ManifestMap manifests, ResolvedCommandTable table)
    : manifests_(std::move(manifests)),
      table_(std::move(table)),
      has_app_manifest_(table_.has_app_manifest) {}

PermissionChecker::PermissionChecker(PermissionChecker&&) noexcept = default;
PermissionChecker& PermissionChecker::operator=(PermissionChecker&&) noexcept = default;

std::optional<std::vector<CallingContext>> PermissionChecker::test(std::string_view command,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   const CallOrigin& origin) const {
  // The mutex is reached through mutex_ rather than held inline, which lets the defaulted moves
  // above exist.
  std::lock_guard lock(*mutex_);
  // A denied entry that accepts the call refuses it, whatever the allowed map says.
  if (auto denied = table_.denied_commands.find(command);
      denied != table_.denied_commands.end() &&
      !accepting(denied->second, origin, window_label, webview_label).empty()) {
    return std::nullopt;
  }
  // A command missing from the allowed map is refused, as is one whose entries all turn the call
  // away. So nullopt always means refused, and a returned vector is never empty.
  auto allowed = table_.allowed_commands.find(command);
  if (allowed == table_.allowed_commands.end()) return std::nullopt;
  std::vector<CallingContext> kept =
      accepting(allowed->second, origin, window_label, webview_label);
  if (kept.empty()) return std::nullopt;
  return kept;
}

bool PermissionChecker::has_app_manifest() const {
  std::lock_guard lock(*mutex_);
  return has_app_manifest_;
}

}  // namespace shell
