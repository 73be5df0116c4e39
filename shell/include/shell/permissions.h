#pragma once
// Permission records, calling contexts, the resolved command table and the permission checker.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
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

// An immutable text whose copies share one buffer: a granted call carries copies of its
// contexts, and copying must not cost an allocation per text.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string_view text) : text_(std::make_shared<const std::string>(text)) {}
  SharedText(const char* text) : SharedText(std::string_view(text)) {}
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }
  operator const std::string&() const { return str(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  static const std::string& empty() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;
};

// A compiled remote URL pattern, shared by every copy of its context, with its text as written.
struct RemoteUrlPattern {
  std::shared_ptr<const urlpattern::UrlPattern> pattern;
  SharedText text;
};

// A list of compiled label patterns. Copies share one list, so the contexts of a table and the
// copies a granted call carries cost no allocation each; a copy that is changed gets a list of
// its own first.
class PatternList {
 public:
  PatternList() = default;
  PatternList(std::initializer_list<glob::Pattern> patterns)
      : list_(std::make_shared<std::vector<glob::Pattern>>(patterns)) {}

  void push_back(glob::Pattern pattern) {
    if (!list_) {
      list_ = std::make_shared<std::vector<glob::Pattern>>();
    } else if (list_.use_count() > 1) {
      list_ = std::make_shared<std::vector<glob::Pattern>>(*list_);
    }
    list_->push_back(std::move(pattern));
  }

  std::size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  const glob::Pattern& operator[](std::size_t i) const { return (*list_)[i]; }
  const glob::Pattern* begin() const { return list_ ? list_->data() : nullptr; }
  const glob::Pattern* end() const { return list_ ? list_->data() + list_->size() : nullptr; }

 private:
  std::shared_ptr<std::vector<glob::Pattern>> list_;
};

struct CallingContext {
  std::variant<LocalOrigin, RemoteUrlPattern> origin;
  PatternList window_labels;
  PatternList webview_labels;
  std::optional<std::uint64_t> scope_id;

  bool accepts(const CallOrigin& call_origin, std::string_view window_label,
               std::string_view webview_label) const;
};

struct ResolvedScope {
  std::vector<JsonText> allow;
  std::vector<JsonText> deny;
};

// Looked up by the name as sent, without making a text of it.
using CommandMap = std::map<std::string, std::vector<CallingContext>, std::less<>>;

struct ResolvedCommandTable {
  CommandMap allowed_commands;
  CommandMap denied_commands;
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
