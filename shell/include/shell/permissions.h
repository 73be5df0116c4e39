#pragma once
// Permission records, calling contexts, the resolved command table and the permission checker.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "glob/glob.h"
#include "url/url.h"
#include "urlpattern/urlpattern.h"

namespace shell {

// A scope value as JSON text; no rule or context of this program carries one.
using JsonText = std::string;

struct PermissionRule {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<JsonText>> allowed_scope;
  std::optional<std::vector<JsonText>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionBundle {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionBundle> default_bundle;
  std::map<std::string, PermissionRule> rules;        // byte order of identifiers
  std::map<std::string, PermissionBundle> bundles;
  std::optional<JsonText> global_scope_schema;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

// Where a call comes from: the program's own local origin, or a remote page with its whole address.
struct LocalOrigin {};
struct RemoteOrigin {
  url::Url address;
};
using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// A compiled remote URL pattern, shared by every copy of its context, with its text as written.
struct RemoteUrlPattern {
  std::shared_ptr<const urlpattern::UrlPattern> pattern;
  std::string text;
};

struct CallingContext {
  std::variant<LocalOrigin, RemoteUrlPattern> origin;
  std::vector<glob::Pattern> window_labels;
  std::vector<glob::Pattern> webview_labels;
  std::optional<std::uint64_t> scope_id;

  bool accepts(const CallOrigin& call_origin, std::string_view window_label,
               std::string_view webview_label) const;
};

struct ResolvedScope {
  std::vector<JsonText> allow;
  std::vector<JsonText> deny;
};

struct ResolvedCommandTable {
  std::map<std::string, std::vector<CallingContext>> allowed_commands;
  std::map<std::string, std::vector<CallingContext>> denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;
  bool has_app_manifest = false;
};

// Tests page calls against the resolved table. Keeps the manifests without reading them.
class PermissionChecker {
 public:
  PermissionChecker(ManifestMap manifests, ResolvedCommandTable table);
  PermissionChecker(PermissionChecker&&) noexcept;
  PermissionChecker& operator=(PermissionChecker&&) noexcept;

  // The granting entries in table order, or nothing when the call is not granted.
  std::optional<std::vector<CallingContext>> test(std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const CallOrigin& origin) const;
  bool has_app_manifest() const;

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedCommandTable& table() const { return table_; }

 private:
  ManifestMap manifests_;
  ResolvedCommandTable table_;
  bool has_app_manifest_ = false;
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

}  // namespace shell
