/*
 * Builds the permission data that the shell checks page commands against: one manifest of allow
 * and deny rules per built-in command group, and a table of the commands granted by default with
 * the calling contexts that may use them. build_manifests adds the program's own rule, a defaults
 * manifest whose bundle points at each listed group's default bundle, one manifest per group and
 * one for the log group. build_resolved_table gives each granted command one local-origin context
 * and one context per remote pattern, all limited to the same window label pattern. PatternCache
 * compiles each distinct text once.
 */
#include "lib/capability.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/permission.h"
#include "glob/glob.h"
#include "runtime/runtime.h"
#include "shell/builtin_commands.h"
#include "urlpattern/urlpattern.h"

namespace zentrova {
namespace {

// A rule that only allows the given commands; its deny list stays empty.
shell::PermissionRule allowing(std::string identifier, std::vector<std::string> commands) {
  shell::PermissionRule rule;
  rule.identifier = std::move(identifier);
  rule.allowed_commands = std::move(commands);
  return rule;
}

// A rule identifier: the prefix, then the command with hyphens where it has underscores. Made in
// one block, as every text of the tables is.
std::string rule_id(std::string_view prefix, std::string_view command) {
  std::string out;
  out.reserve(prefix.size() + command.size());
  out.append(prefix);
  // Prefix allow- with command set_title gives allow-set-title.
  for (const char c : command) out.push_back(c == '_' ? '-' : c);
  return out;
}

std::vector<std::string> one_command(std::string_view command) {
  std::vector<std::string> commands;
  commands.reserve(1);
  commands.emplace_back(command);
  return commands;
}

shell::PermissionBundle default_bundle(std::vector<std::string> members) {
  return shell::PermissionBundle{std::string(default_bundle_id), std::string(), std::move(members)};
}

// One allow- and one deny- rule per command, in the byte order of the command names, and the
// default bundle naming the allow- rules in the group's own order.
shell::PermissionManifest group_manifest(const shell::builtin::Group& group) {
  shell::PermissionManifest manifest;
  for (std::string_view command : group.commands) {
    shell::PermissionRule rule;
    rule.identifier = rule_id("allow-", command);
    rule.allowed_commands = one_command(command);
    manifest.rules.emplace_hint(manifest.rules.end(), rule.identifier, std::move(rule));
  }
  for (std::string_view command : group.commands) {
    shell::PermissionRule rule;
    rule.identifier = rule_id("deny-", command);
    rule.denied_commands = one_command(command);
    manifest.rules.emplace_hint(manifest.rules.end(), rule.identifier, std::move(rule));
  }
  std::vector<std::string> members;
  members.reserve(group.default_bundle.size());
  // Only the allow- rules of the group's default commands join the bundle; the deny- rules and the
  // remaining allow- rules exist but are not granted by default.
  for (std::string_view command : group.default_bundle) {
    members.push_back(rule_id("allow-", command));
  }
  manifest.default_bundle = default_bundle(std::move(members));
  return manifest;
}

std::string group_key(std::string_view group) {
  // build_manifests appends ":" and the bundle id to this key to name a group's default bundle.
  return std::string(group_key_prefix) + std::string(group);
}

// The table's keys in byte order: the program's commands, then the full names of the commands
// of every default bundle.
std::vector<std::string> granted_commands() {
  // Counting first lets a single reserve hold the program's commands and every default bundle's
  // commands.
  std::size_t count = own_rule_commands.size();
  for (const shell::builtin::Group& group : shell::builtin::groups) {
    count += group.default_bundle.size();
  }
  std::vector<std::string> keys;
  keys.reserve(count);
  keys.insert(keys.end(), own_rule_commands.begin(), own_rule_commands.end());
  for (const shell::builtin::Group& group : shell::builtin::groups) {
    for (std::string_view command : group.default_bundle) {
      keys.push_back(shell::builtin::full_name(group.name, command));
    }
  }
  // Sorting makes the keys increase, so build_resolved_table can append each key at the end;
  // duplicate names are kept.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Every entry names one of a handful of pattern texts: each distinct text is compiled once, and
// the entries share the compiled pattern and its text.
class PatternCache {
 public:
  explicit PatternCache(const std::source_location& where) : where_(where) {}

  // A list holding the one label pattern `text`.
  const shell::PatternList& labels(const std::string& text) {
    // A linear scan is enough for a handful of texts; the first entry with the same text wins.
    for (const auto& [written, list] : labels_) {
      if (written == text) return list;
    }
    shell::PatternList list;
    list.push_back(runtime::unwrap(glob::Pattern::compile(text), where_));
    // The reference points into a vector element, so callers copy the list at once, because a
    // later emplace_back may move the elements.
    return labels_.emplace_back(text, std::move(list)).second;
  }

  const shell::RemoteUrlPattern& remote(const std::string& text) {
    for (const shell::RemoteUrlPattern& known : remotes_) {
      if (known.text == text) return known;
    }
    // The compiled pattern sits in a shared_ptr, so every entry that copies this RemoteUrlPattern
    // shares one compiled object.
    auto compiled = runtime::unwrap(urlpattern::compile_remote_pattern(text), where_);
    return remotes_.emplace_back(shell::RemoteUrlPattern{
        std::make_shared<const urlpattern::UrlPattern>(std::move(compiled)), text});
  }

 private:
  std::source_location where_;
  std::vector<std::pair<std::string, shell::PatternList>> labels_;
  std::vector<shell::RemoteUrlPattern> remotes_;
};

}  // namespace

shell::ManifestMap build_manifests() {
  shell::ManifestMap manifests;

  shell::PermissionManifest own;
  own.rules.emplace(own_rule_id, allowing(std::string(own_rule_id),
                                          {own_rule_commands.begin(), own_rule_commands.end()}));
  manifests.emplace(app_manifest_key, std::move(own));

  std::vector<std::string> members;
  members.reserve(defaults_bundle_groups.size());
  for (std::string_view group : defaults_bundle_groups) {
    members.push_back(group_key(group) + ":" + std::string(default_bundle_id));
  }
  shell::PermissionManifest defaults;
  defaults.default_bundle = default_bundle(std::move(members));
  manifests.emplace(builtin_defaults_key, std::move(defaults));

  for (const shell::builtin::Group& group : shell::builtin::groups) {
    manifests.emplace(group_key(group.name), group_manifest(group));
  }
  manifests.emplace(log_manifest_key, group_manifest(shell::builtin::log_group));
  return manifests;
}

shell::ResolvedCommandTable build_resolved_table(const CapabilityLiterals& literals,
                                                 std::source_location where) {
  const std::array<std::string, 4> remote = literals.remote_patterns();
  std::vector<std::string> keys = granted_commands();

  PatternCache patterns(where);
  shell::ResolvedCommandTable table;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::vector<shell::CallingContext> entries;
    // One local context plus one per remote pattern: five entries per key with the four patterns.
    entries.reserve(1 + remote.size());

    shell::CallingContext local;
    local.origin = shell::LocalOrigin{};
    local.window_labels = patterns.labels(literals.window_label);
    entries.push_back(std::move(local));

    for (std::size_t r = 0; r < remote.size(); ++r) {
      // Only the last key's last remote context takes the override, and only when one is given;
      // with 10 keys that is k = 9, r = 3.
      const bool overridden =
          k + 1 == keys.size() && r + 1 == remote.size() && literals.last_key_pattern_override;
      shell::CallingContext entry;
      entry.origin =
          patterns.remote(overridden ? *literals.last_key_pattern_override : remote[r]);
      entry.window_labels = patterns.labels(literals.window_label);
      entries.push_back(std::move(entry));
    }
    // keys[k] can be moved out because keys is not read again after this loop.
    table.allowed_commands.emplace_hint(table.allowed_commands.end(), std::move(keys[k]),
                                        std::move(entries));
  }
  table.has_app_manifest = true;
  return table;
}

}  // namespace zentrova
