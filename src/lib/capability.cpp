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

shell::PermissionRule allowing(std::string identifier, std::vector<std::string> commands) {
  shell::PermissionRule rule;
  rule.identifier = std::move(identifier);
  rule.allowed_commands = std::move(commands);
  return rule;
}

// Rule identifiers use hyphens where command names use underscores.
std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

shell::PermissionBundle default_bundle(std::vector<std::string> members) {
  return shell::PermissionBundle{std::string(default_bundle_id), std::string(), std::move(members)};
}

// One allow- and one deny- rule per command, in the byte order of the command names, and the
// default bundle naming the allow- rules in the group's own order.
shell::PermissionManifest group_manifest(const shell::builtin::Group& group) {
  shell::PermissionManifest manifest;
  for (std::string_view command : group.commands) {
    std::string id = "allow-" + hyphenated(command);
    manifest.rules.emplace_hint(manifest.rules.end(), id, allowing(id, {std::string(command)}));
  }
  for (std::string_view command : group.commands) {
    shell::PermissionRule rule;
    rule.identifier = "deny-" + hyphenated(command);
    rule.denied_commands = {std::string(command)};
    manifest.rules.emplace_hint(manifest.rules.end(), rule.identifier, std::move(rule));
  }
  std::vector<std::string> members;
  members.reserve(group.default_bundle.size());
  for (std::string_view command : group.default_bundle) {
    members.push_back("allow-" + hyphenated(command));
  }
  manifest.default_bundle = default_bundle(std::move(members));
  return manifest;
}

std::string group_key(std::string_view group) {
  return std::string(group_key_prefix) + std::string(group);
}

// The table's keys in byte order: the program's commands, then the full names of the commands
// of every default bundle.
std::vector<std::string> granted_commands() {
  std::vector<std::string> keys(own_rule_commands.begin(), own_rule_commands.end());
  for (const shell::builtin::Group& group : shell::builtin::groups) {
    for (std::string_view command : group.default_bundle) {
      keys.push_back(shell::builtin::full_name(group.name, command));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

glob::Pattern label_pattern(const std::string& text, const std::source_location& where) {
  return runtime::unwrap(glob::Pattern::compile(text), where);
}

shell::RemoteUrlPattern remote_pattern(const std::string& text, const std::source_location& where) {
  auto compiled = runtime::unwrap(urlpattern::compile_remote_pattern(text), where);
  return shell::RemoteUrlPattern{
      std::make_shared<const urlpattern::UrlPattern>(std::move(compiled)), text};
}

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
  const std::vector<std::string> keys = granted_commands();

  shell::ResolvedCommandTable table;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::vector<shell::CallingContext> entries;
    entries.reserve(1 + remote.size());

    shell::CallingContext local;
    local.origin = shell::LocalOrigin{};
    local.window_labels.push_back(label_pattern(literals.window_label, where));
    entries.push_back(std::move(local));

    for (std::size_t r = 0; r < remote.size(); ++r) {
      const bool overridden =
          k + 1 == keys.size() && r + 1 == remote.size() && literals.last_key_pattern_override;
      shell::CallingContext entry;
      entry.origin =
          remote_pattern(overridden ? *literals.last_key_pattern_override : remote[r], where);
      entry.window_labels.push_back(label_pattern(literals.window_label, where));
      entries.push_back(std::move(entry));
    }
    table.allowed_commands.emplace_hint(table.allowed_commands.end(), keys[k], std::move(entries));
  }
  table.has_app_manifest = true;
  return table;
}

}  // namespace zentrova
