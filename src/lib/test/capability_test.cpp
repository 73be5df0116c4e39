/*
 * Checks the permission manifests, the resolved command table and the checker the program builds
 * from them. The manifest tests pin the manifest keys, the own rule that grants both printing
 * commands, the defaults bundle that names nine group bundles, and the allow-/deny- rules derived
 * from each builtin group's command names. The table tests compare its keys with a resolution done
 * by hand from the manifests, and check each key's five origin entries. The CheckerCalls suites
 * send page address, labels and command through one checker per suite and compare which entries
 * granted the call. Manifests, literals and table are built once per process and shared by every
 * test.
 */
#include "lib/capability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/permission.h"
#include "runtime/runtime.h"
#include "shell/builtin_commands.h"
#include "url/url.h"

namespace {

using shell::builtin::Group;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Gives a command name the form rule identifiers use: every underscore becomes a hyphen, so
// "set_title" becomes "set-title".
std::string hyphenated(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Keys come out in the map's own iteration order, which is what the fixed lists below are compared
// against.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Built on the first call and kept in a function-local static, so every test reads the same
// manifests and none may expect a fresh build.
const shell::ManifestMap& manifests() {
  static const shell::ManifestMap built = zentrova::build_manifests();
  return built;
}

const shell::PermissionManifest& manifest(std::string_view key) {
  return manifests().at(std::string(key));
}

// Every optional part of the rule must be absent; the identifier is streamed into each failure so
// the failing rule is named.
void expect_bare_rule(const shell::PermissionRule& rule) {
  EXPECT_FALSE(rule.description) << rule.identifier;
  EXPECT_FALSE(rule.allowed_scope) << rule.identifier;
  EXPECT_FALSE(rule.denied_scope) << rule.identifier;
  EXPECT_FALSE(rule.platforms) << rule.identifier;
  EXPECT_FALSE(rule.version) << rule.identifier;
}

// The own key, the defaults key, nine group keys and the log key, twelve in all.
TEST(Manifests, TwelveKeysInListedOrder) {
  EXPECT_THAT(keys_of(manifests()),
              ElementsAre("__app-acl__", "builtin", "builtin:app", "builtin:event", "builtin:image",
                          "builtin:menu", "builtin:path", "builtin:resources", "builtin:tray",
                          "builtin:webview", "builtin:window", "log"));
}

// The own manifest has one allow rule and nothing else; resolved_by_hand reads its two commands
// from here.
TEST(Manifests, OwnManifestHoldsOneRuleForBothCommands) {
  const auto& own = manifest(zentrova::app_manifest_key);
  ASSERT_THAT(keys_of(own.rules), ElementsAre("allow-impresion"));
  const auto& rule = own.rules.at("allow-impresion");
  EXPECT_EQ(rule.identifier, "allow-impresion");
  EXPECT_THAT(rule.allowed_commands, ElementsAre("imprimir_raw", "impresoras"));
  EXPECT_TRUE(rule.denied_commands.empty());
  expect_bare_rule(rule);
  EXPECT_FALSE(own.default_bundle);
  EXPECT_TRUE(own.bundles.empty());
  EXPECT_FALSE(own.global_scope_schema);
}

// The defaults manifest carries only a default bundle, and its members are other manifests'
// default bundles, not rules.
TEST(Manifests, DefaultsBundleNamesNineGroupBundlesInItsOrder) {
  const auto& defaults = manifest(zentrova::builtin_defaults_key);
  EXPECT_TRUE(defaults.rules.empty());
  EXPECT_TRUE(defaults.bundles.empty());
  EXPECT_FALSE(defaults.global_scope_schema);
  ASSERT_TRUE(defaults.default_bundle);
  EXPECT_EQ(defaults.default_bundle->identifier, "default");
  EXPECT_EQ(defaults.default_bundle->description, "");
  EXPECT_THAT(
      defaults.default_bundle->members,
      ElementsAre("builtin:path:default", "builtin:event:default", "builtin:window:default",
                  "builtin:webview:default", "builtin:app:default", "builtin:image:default",
                  "builtin:resources:default", "builtin:menu:default", "builtin:tray:default"));
  // Every member names a manifest that has a default bundle.
  for (const std::string& member : defaults.default_bundle->members) {
    // Cuts at the last colon: "builtin:path:default" gives the manifest key "builtin:path".
    std::string key = member.substr(0, member.rfind(':'));
    // Checked with count first, so a missing key fails naming the member instead of failing inside
    // the lookup.
    ASSERT_TRUE(manifests().count(key)) << member;
    EXPECT_TRUE(manifest(key).default_bundle) << member;
  }
}

// The log group has its own manifest key; every other group is keyed "builtin:<name>", so group
// "window" maps to "builtin:window".
std::string manifest_key(const Group& group) {
  return group.name == shell::builtin::log::group ? std::string(zentrova::log_manifest_key)
                                                  : "builtin:" + std::string(group.name);
}

// Every group manifest: allow- rules of the sorted commands, then their deny- rules, then the
// default bundle of allow- rules in the group's own order.
TEST(Manifests, GroupRulesFormedFromCommandNames) {
  // log_group is added to the builtin groups so its manifest is held to the same rule-forming
  // checks.
  std::vector<Group> all(shell::builtin::groups.begin(), shell::builtin::groups.end());
  all.push_back(shell::builtin::log_group);
  std::size_t group_rules = 0;
  for (const Group& group : all) {
    SCOPED_TRACE(group.name);
    const auto& m = manifest(manifest_key(group));
    const std::size_t n = group.commands.size();
    // Two rules per command. Asserting the size first keeps the ++rule walk below from running
    // past the end.
    ASSERT_EQ(m.rules.size(), 2 * n);
    auto rule = m.rules.begin();
    // The rules are walked alongside group.commands, so the commands must be listed in the order
    // the rules iterate: for {emit, emit_to} that is allow-emit, allow-emit-to, deny-emit,
    // deny-emit-to.
    for (std::size_t pass = 0; pass < 2; ++pass) {
      for (std::string_view command : group.commands) {
        std::string id = (pass == 0 ? "allow-" : "deny-") + hyphenated(command);
        EXPECT_EQ(rule->first, id);
        EXPECT_EQ(rule->second.identifier, id);
        EXPECT_EQ(id.find('_'), std::string::npos);
        std::vector<std::string> named{std::string(command)};
        // An allow- rule grants only its own command and denies nothing; a deny- rule does the
        // reverse.
        EXPECT_EQ(rule->second.allowed_commands, pass == 0 ? named : std::vector<std::string>{});
        EXPECT_EQ(rule->second.denied_commands, pass == 1 ? named : std::vector<std::string>{});
        expect_bare_rule(rule->second);
        ++rule;
      }
    }
    ASSERT_TRUE(m.default_bundle);
    EXPECT_EQ(m.default_bundle->identifier, "default");
    EXPECT_EQ(m.default_bundle->description, "");
    std::vector<std::string> members;
    // The bundle follows group.default_bundle's own order, not the sorted rule order, and every
    // member must name an existing allow- rule.
    for (std::string_view command : group.default_bundle) {
      members.push_back("allow-" + hyphenated(command));
      EXPECT_TRUE(m.rules.count(members.back()));
    }
    EXPECT_EQ(m.default_bundle->members, members);
    EXPECT_TRUE(m.bundles.empty());
    EXPECT_FALSE(m.global_scope_schema);
    // Window is left out of the tally and pinned on its own. The other nine give
    // 30+8+10+44+16+2+24+36+2 = 172 rules.
    if (group.name != shell::builtin::window::group) group_rules += m.rules.size();
  }
  EXPECT_EQ(group_rules, 172u);
  EXPECT_EQ(manifest("builtin:window").rules.size(), 156u);
}

// Rules are twice the command count, so builtin:app's 30 rules mean 15 commands, 8 of them in its
// default bundle.
TEST(Manifests, CountsOfCommandsAndBundles) {
  struct Size {
    std::string_view key;
    std::size_t rules, members;
  };
  for (const Size& size :
       {Size{"builtin:app", 30, 8}, Size{"builtin:event", 8, 4}, Size{"builtin:image", 10, 5},
        Size{"builtin:menu", 44, 22}, Size{"builtin:path", 16, 8}, Size{"builtin:resources", 2, 1},
        Size{"builtin:tray", 24, 12}, Size{"builtin:webview", 36, 4},
        Size{"builtin:window", 156, 28}, Size{"log", 2, 1}}) {
    EXPECT_EQ(manifest(size.key).rules.size(), size.rules) << size.key;
    // Dereferenced without a check; each of these manifests is expected to have a default bundle.
    EXPECT_EQ(manifest(size.key).default_bundle->members.size(), size.members) << size.key;
  }
}

TEST(Manifests, SpotValues) {
  const auto& log = manifest("log");
  EXPECT_THAT(keys_of(log.rules), ElementsAre("allow-log", "deny-log"));
  EXPECT_THAT(log.rules.at("allow-log").allowed_commands, ElementsAre("log"));
  EXPECT_THAT(log.rules.at("deny-log").denied_commands, ElementsAre("log"));
  EXPECT_THAT(log.default_bundle->members, ElementsAre("allow-log"));

  const auto& window = manifest("builtin:window");
  EXPECT_THAT(window.rules.at("allow-set-visible-on-all-workspaces").allowed_commands,
              ElementsAre("set_visible_on_all_workspaces"));
  EXPECT_THAT(window.rules.at("deny-set-visible-on-all-workspaces").denied_commands,
              ElementsAre("set_visible_on_all_workspaces"));
  // Bundle order is the group's own: the first and last members here are pinned by name.
  EXPECT_EQ(window.default_bundle->members.front(), "allow-all-windows");
  EXPECT_EQ(window.default_bundle->members.back(), "allow-internal-toggle-maximize");

  // A name that is a prefix of another sorts first.
  auto before = [](const shell::PermissionManifest& m, const char* a, const char* b) {
    // Compares positions in the rules' iteration order, counted from begin.
    return std::distance(m.rules.begin(), m.rules.find(a)) <
           std::distance(m.rules.begin(), m.rules.find(b));
  };
  // Each pair is a name and a longer name that starts with it; the shorter one must come first.
  EXPECT_TRUE(before(window, "allow-set-title", "allow-set-title-bar-style"));
  EXPECT_TRUE(before(window, "deny-set-size", "deny-set-size-constraints"));
  EXPECT_TRUE(before(manifest("builtin:event"), "allow-emit", "allow-emit-to"));

  // The path bundle starts and ends with rules that sort neither first nor last.
  const auto& path = manifest("builtin:path");
  // The path bundle's first and last members, checked below against both ends of the allow- rules.
  EXPECT_EQ(path.default_bundle->members.front(), "allow-known-directory");
  EXPECT_EQ(path.default_bundle->members.back(), "allow-is-absolute");
  for (const auto& id :
       {path.default_bundle->members.front(), path.default_bundle->members.back()}) {
    EXPECT_NE(path.rules.begin()->first, id);
    // The rule just before deny-basename is taken as the last allow- rule, as deny-basename comes
    // first among the deny- rules.
    EXPECT_NE(std::prev(path.rules.find("deny-basename"))->first, id);
  }
}

// Six command names stand in more than one group; their rules share identifiers but belong to
// their own manifests.
TEST(Manifests, SharedNamesAcrossGroups) {
  // Maps each command name to the set of builtin groups that list it; the log group is not
  // included.
  std::map<std::string_view, std::set<std::string_view>> where;
  for (const Group& group : shell::builtin::groups) {
    for (std::string_view command : group.commands) where[command].insert(group.name);
  }
  std::map<std::string_view, std::set<std::string_view>> shared;
  for (const auto& [command, groups] : where) {
    // Keeps only names listed by two or more groups.
    if (groups.size() > 1) shared.emplace(command, groups);
  }
  using Set = std::set<std::string_view>;
  EXPECT_EQ(shared, (std::map<std::string_view, Set>{
                        {"close", Set{"resources", "window"}},
                        {"is_enabled", Set{"menu", "window"}},
                        {"new", Set{"image", "menu", "tray"}},
                        {"set_enabled", Set{"menu", "window"}},
                        {"set_icon", Set{"menu", "tray", "window"}},
                        {"set_title", Set{"tray", "window"}},
                    }));
  // Each shared name still has its own allow- rule in every group that lists it, granting the bare
  // command name, so equal identifiers never clash within one manifest.
  for (const auto& [command, groups] : shared) {
    for (std::string_view group : groups) {
      const auto& m = manifest("builtin:" + std::string(group));
      EXPECT_THAT(m.rules.at("allow-" + hyphenated(command)).allowed_commands,
                  ElementsAre(command));
    }
  }
}

// Resolving the capability by hand from the manifests: the own rule, and every rule the nine
// default bundles name.
std::vector<std::string> resolved_by_hand() {
  std::vector<std::string> keys;
  // Own commands go in under their bare names, such as "imprimir_raw".
  for (const auto& command : manifest("__app-acl__").rules.at("allow-impresion").allowed_commands) {
    keys.push_back(command);
  }
  for (const std::string& member : manifest("builtin").default_bundle->members) {
    std::string key = member.substr(0, member.rfind(':'));
    // The text after the first colon: "builtin:window" gives "window".
    std::string group = key.substr(key.find(':') + 1);
    const auto& m = manifest(key);
    for (const std::string& id : m.default_bundle->members) {
      // Bundled rules must deny nothing, since the resolved table is expected to carry no denied
      // commands.
      EXPECT_TRUE(m.rules.at(id).denied_commands.empty());
      for (const auto& command : m.rules.at(id).allowed_commands) {
        // Group commands take the full form the table keys use, such as
        // builtin:window/is_maximized.
        keys.push_back(shell::builtin::full_name(group, command));
      }
    }
  }
  // Sorted so the list can be compared with the table's keys as they iterate.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Default-constructed literals hold the product values; one instance is shared so the host is the
// same everywhere.
const zentrova::CapabilityLiterals& literals() {
  static const zentrova::CapabilityLiterals product{};
  return product;
}

// Built once from the shared literals. CheckerCalls builds its own table separately.
const shell::ResolvedCommandTable& table() {
  static const shell::ResolvedCommandTable built = zentrova::build_resolved_table(literals());
  return built;
}

TEST(ResolvedTable, KeysAreTheGrantedCommands) {
  const auto keys = keys_of(table().allowed_commands);
  // The nine group bundles hold 8+4+5+22+8+1+12+4+28 = 92 rules, one command each, plus the two
  // own commands: 94.
  EXPECT_EQ(keys.size(), 94u);
  EXPECT_EQ(keys, resolved_by_hand());
  auto at = [&](const char* key) { return std::find(keys.begin(), keys.end(), key); };
  // Bare own names sort after every "builtin:" key, as 'i' follows 'b', and "impresoras" comes
  // before "imprimir_raw".
  EXPECT_LT(at("impresoras"), at("imprimir_raw"));
  EXPECT_EQ(keys.back(), "imprimir_raw");
  // Names shared across groups are granted through the group whose default bundle holds them.
  for (const char* granted :
       {"builtin:window/is_maximized", "builtin:tray/new", "builtin:resources/close",
        "builtin:menu/set_enabled", "builtin:webview/internal_toggle_devtools",
        "builtin:window/internal_toggle_maximize"}) {
    EXPECT_NE(at(granted), keys.end()) << granted;
  }
  // Commands outside every default bundle, the log manifest's command in either form, and a group
  // that has no manifest here are all absent.
  for (const char* refused :
       {"builtin:window/close", "builtin:window/set_title", "builtin:window/set_enabled",
        "builtin:webview/print", "builtin:window/start_dragging", "builtin:log/log", "log",
        "builtin:channel/fetch"}) {
    EXPECT_EQ(at(refused), keys.end()) << refused;
  }
  // The table carries allow entries only: no denies and no scopes.
  EXPECT_TRUE(table().denied_commands.empty());
  EXPECT_TRUE(table().command_scopes.empty());
  EXPECT_TRUE(table().global_scopes.empty());
  EXPECT_TRUE(table().has_app_manifest);
}

TEST(ResolvedTable, EveryKeyHasItsOwnFiveEntries) {
  const auto remote = literals().remote_patterns();
  EXPECT_THAT(remote, ElementsAre("https://" + literals().host, "https://" + literals().host + "/*",
                                  "https://www." + literals().host,
                                  "https://www." + literals().host + "/*"));
  // Collects the address of each compiled pattern to count the distinct ones.
  std::set<const urlpattern::UrlPattern*> compiled;
  for (const auto& [key, entries] : table().allowed_commands) {
    SCOPED_TRACE(key);
    ASSERT_EQ(entries.size(), 5u);
    // Entry 0 of every key is the local origin, and entries 1 to 4 follow remote_patterns() order.
    EXPECT_TRUE(std::holds_alternative<shell::LocalOrigin>(entries[0].origin));
    for (std::size_t i = 1; i < 5; ++i) {
      const auto* pattern = std::get_if<shell::RemoteUrlPattern>(&entries[i].origin);
      ASSERT_NE(pattern, nullptr);
      EXPECT_EQ(pattern->text, remote[i - 1]);
      compiled.insert(pattern->pattern.get());
    }
    for (const auto& entry : entries) {
      ASSERT_EQ(entry.window_labels.size(), 1u);
      // Each entry holds one window label pattern that matches "main", no webview labels and no
      // scope id.
      EXPECT_TRUE(entry.window_labels[0].matches("main"));
      EXPECT_TRUE(entry.webview_labels.empty());
      EXPECT_FALSE(entry.scope_id);
    }
  }
  // Each distinct pattern text is compiled once and shared by the entries of every key.
  EXPECT_EQ(compiled.size(), remote.size());
}

// Calls through the real checker. Entries: 0 local, 1 and 2 the bare host, 3 and 4 www.
struct Call {
  const char* page;  // nullptr: the program's own local origin
  // Window and webview labels are passed straight to the checker.
  const char* window;
  const char* webview;
  // The full command key as the table stores it.
  std::string command;
  std::vector<std::size_t> granted;  // empty: refused
};

// Puts the configured host in place of the first "{H}", so every case follows the literals. Only
// called for calls with a page.
std::string page_address(const Call& call) {
  std::string text = call.page;
  std::size_t at = text.find("{H}");
  if (at != std::string::npos) text.replace(at, 3, literals().host);
  return text;
}

// GoogleTest uses this to print a parameter in failure messages; a null page prints as <local>.
void PrintTo(const Call& call, std::ostream* os) {
  *os << (call.page ? page_address(call) : "<local>") << " " << call.window << "/" << call.webview
      << " " << call.command;
}

// The checker is built in SetUpTestSuite from fresh manifests and a fresh table, shared by every
// call of the suite, and deleted in TearDownTestSuite.
class CheckerCalls : public testing::TestWithParam<Call> {
 protected:
  static void SetUpTestSuite() {
    checker_ = new shell::PermissionChecker(zentrova::build_manifests(),
                                            zentrova::build_resolved_table(literals()));
  }
  static void TearDownTestSuite() {
    delete checker_;
    checker_ = nullptr;
  }
  static shell::PermissionChecker* checker_;
};
shell::PermissionChecker* CheckerCalls::checker_ = nullptr;

TEST_P(CheckerCalls, GrantsThroughTheExpectedEntries) {
  const Call& call = GetParam();
  // No page means the program's own local origin; otherwise the parsed address becomes a remote
  // origin.
  shell::CallOrigin origin = shell::LocalOrigin{};
  if (call.page) {
    auto address = url::parse(page_address(call));
    ASSERT_TRUE(address.ok()) << page_address(call);
    origin = shell::RemoteOrigin{std::move(address).value()};
  }
  auto result = checker_->test(call.command, call.window, call.webview, origin);
  // An empty expected list means the checker must refuse.
  if (call.granted.empty()) {
    EXPECT_FALSE(result);
    return;
  }
  ASSERT_TRUE(result);
  // Granting entries are mapped back to their positions in the table's list for this command.
  const auto& all = checker_->table().allowed_commands.at(call.command);
  std::vector<std::size_t> indexes;
  for (const auto& entry : *result) {
    // Copies share the compiled pattern with the entry they were made from.
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto* mine = std::get_if<shell::RemoteUrlPattern>(&entry.origin);
      const auto* theirs = std::get_if<shell::RemoteUrlPattern>(&all[i].origin);
      // A remote entry matches the table entry that shares its compiled pattern pointer; a
      // non-remote entry matches every non-remote table entry, of which only entry 0 exists. A
      // grant through the bare host gives {1, 2}.
      if (mine ? theirs && mine->pattern == theirs->pattern : !theirs) indexes.push_back(i);
    }
  }
  EXPECT_EQ(indexes, call.granted);
}

constexpr const char* print = "imprimir_raw";

INSTANTIATE_TEST_SUITE_P(
    Origins, CheckerCalls,
    testing::Values(Call{"https://{H}", "main", "main", print, {1, 2}},
                    Call{"https://{H}/", "main", "main", print, {1, 2}},
                    Call{"https://{H}/caja/venta?id=7&x=%20#total", "main", "main", print, {1, 2}},
                    Call{"https://{H}:443/caja", "main", "main", print, {1, 2}},
                    Call{"https://WWW.{H}/caja", "main", "main", print, {3, 4}},
                    Call{"https://www.{H}/?q#f", "main", "main", "impresoras", {3, 4}},
                    Call{"https://{H}./", "main", "main", print, {}},
                    Call{"https://shop.{H}/", "main", "main", print, {}},
                    Call{"https://www.www.{H}/", "main", "main", print, {}},
                    Call{"https://evil{H}/", "main", "main", print, {}},
                    Call{"https://{H}.evil.example/", "main", "main", print, {}},
                    Call{"https://{H}:8443/", "main", "main", print, {}},
                    Call{"https://{H}:80/", "main", "main", print, {}},
                    Call{"http://{H}/", "main", "main", print, {}},
                    Call{"wss://{H}/", "main", "main", print, {}},
                    Call{"https://127.0.0.1/", "main", "main", print, {}},
                    Call{"https://[::1]/", "main", "main", print, {}},
                    // The own asset host reaches the remote entries only if the gate misjudged it;
                    // they never accept it.
                    Call{"http://zentrova.localhost/", "main", "main", print, {}},
                    Call{"https://zentrova.localhost:8443/", "main", "main", print, {}},
                    Call{nullptr, "main", "main", print, {0}},
                    Call{nullptr, "main", "", "impresoras", {0}}));

// The window label must be exactly "main", with case and spacing as they stand; the webview label
// makes no difference, empty or not.
INSTANTIATE_TEST_SUITE_P(Labels, CheckerCalls,
                         testing::Values(Call{"https://{H}/", "main", "", print, {1, 2}},
                                         Call{"https://{H}/", "main", "anything*", print, {1, 2}},
                                         Call{"https://{H}/", "Main", "main", print, {}},
                                         Call{"https://{H}/", "main2", "main", print, {}},
                                         Call{"https://{H}/", "mai", "main", print, {}},
                                         Call{"https://{H}/", " main", "main", print, {}},
                                         Call{"https://{H}/", "", "main", print, {}},
                                         Call{nullptr, "MAIN", "main", print, {}}));

// Commands match only by the exact key: a changed case, trailing space, prefix, shortened group
// form or bare group command is refused.
INSTANTIATE_TEST_SUITE_P(
    Commands, CheckerCalls,
    testing::Values(
        Call{nullptr, "main", "main", "Impresoras", {}},
        Call{nullptr, "main", "main", "impresoras ", {}},
        Call{nullptr, "main", "main", "impresora", {}},
        Call{nullptr, "main", "main", "imprimir", {}}, Call{nullptr, "main", "main", "", {}},
        Call{nullptr, "main", "main", "builtin:window/is_maximized", {0}},
        Call{"https://{H}/", "main", "main", "builtin:window/is_maximized", {1, 2}},
        Call{"https://{H}/", "main", "main", "builtin:tray/new", {1, 2}},
        Call{"https://{H}/", "main", "main", "builtin:resources/close", {1, 2}},
        Call{"https://{H}/", "main", "main", "builtin:window/internal_toggle_maximize", {1, 2}},
        Call{"https://{H}/", "main", "main", "builtin:window/set_title", {}},
        Call{"https://{H}/", "main", "main", "builtin:window/close", {}},
        Call{"https://{H}/", "main", "main", "builtin:window/set_enabled", {}},
        Call{"https://{H}/", "main", "main", "builtin:window/start_dragging", {}},
        Call{"https://{H}/", "main", "main", "builtin:webview/print", {}},
        Call{"https://{H}/", "main", "main", "builtin:log/log", {}},
        Call{"https://{H}/", "main", "main", "builtin:Window/is_maximized", {}},
        Call{"https://{H}/", "main", "main", "window/is_maximized", {}},
        Call{"https://{H}/", "main", "main", "is_maximized", {}}));

// has_app_manifest is taken from the table; an empty table gives false.
TEST(Checker, CopiesTheOwnManifestFlag) {
  shell::ResolvedCommandTable table;
  table.has_app_manifest = true;
  EXPECT_TRUE(shell::PermissionChecker({}, std::move(table)).has_app_manifest());
  EXPECT_FALSE(shell::PermissionChecker({}, {}).has_app_manifest());
}

// A pattern that does not compile panics with the fixed check sentence and the compiler's own
// diagnostic, naming the caller's source position.
TEST(ResolvedTable, BadLiteralPanicsWithReport) {
  // Each case names what was broken and the literals that carry the break.
  struct Bad {
    const char* what;
    zentrova::CapabilityLiterals literals;
  };
  zentrova::CapabilityLiterals bad_pattern;
  // A last key pattern without a scheme, and a window label "[main", are each expected not to
  // compile.
  bad_pattern.last_key_pattern_override = "no scheme here";
  zentrova::CapabilityLiterals bad_label;
  bad_label.window_label = "[main";
  for (const Bad& bad : {Bad{"pattern", bad_pattern}, Bad{"label", bad_label}}) {
    SCOPED_TRACE(bad.what);
    // Passed in explicitly so the report names this test's own position, not one inside the
    // builder.
    const auto here = std::source_location::current();
    testing::internal::CaptureStderr();
    std::string message;
    try {
      (void)zentrova::build_resolved_table(bad.literals, here);
    } catch (const runtime::Panic& panic) {
      // If nothing is thrown the message stays empty, and the StartsWith check below fails.
      message = panic.what();
    }
    const std::string report = testing::internal::GetCapturedStderr();
    // The fixed sentence, then the compiler's own diagnostic.
    EXPECT_THAT(message, testing::StartsWith(std::string(runtime::failed_check) + ": "));
    // At least one character after the sentence and ": ", so the diagnostic is not empty.
    EXPECT_GT(message.size(), std::string(runtime::failed_check).size() + 2);
    // The panic message is also written to stderr, together with the caller's file and line.
    EXPECT_THAT(report, testing::HasSubstr(message));
    EXPECT_THAT(report, testing::HasSubstr(std::string(here.file_name()) + ":" +
                                           std::to_string(here.line()) + ":"));
  }
  // The same literals with nothing overridden build the whole table.
  EXPECT_EQ(zentrova::build_resolved_table(zentrova::CapabilityLiterals{}).allowed_commands.size(),
            94u);
}

}  // namespace
