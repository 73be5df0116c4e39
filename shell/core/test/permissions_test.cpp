/*
 * Tests how a calling context matches a call by origin kind and by window or web-view label, and
 * how a permission checker picks entries from the allowed and denied maps of a resolved command
 * table. The helpers build local contexts from glob label patterns and remote contexts from a
 * compiled URL pattern that keeps its source text. They also build the remote call origins that
 * the checks are asked about. Every helper reports a pattern or address that fails to compile or
 * parse, along with the text, before using the value.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A failed compile is reported with the offending text, so a bad pattern in a case table names
// itself in the test output.
glob::Pattern label(const char* text) {
  auto pattern = glob::Pattern::compile(text);
  EXPECT_TRUE(pattern.ok()) << text;
  return std::move(pattern).value();
}

// The web-view list defaults to empty, so most cases only name window patterns and match on the
// window label alone.
shell::CallingContext local_context(std::vector<const char*> windows,
                                    std::vector<const char*> webviews = {}) {
  shell::CallingContext context;
  context.origin = shell::LocalOrigin{};
  for (const char* w : windows) context.window_labels.push_back(label(w));
  for (const char* w : webviews) context.webview_labels.push_back(label(w));
  return context;
}

// Builds the local context first to reuse its label handling, then replaces only the origin. The
// source text kept beside the compiled pattern is what later assertions read to tell entries
// apart.
shell::CallingContext remote_context(const char* text, std::vector<const char*> windows) {
  auto compiled = urlpattern::compile_remote_pattern(text);
  EXPECT_TRUE(compiled.ok()) << text;
  shell::CallingContext context = local_context(std::move(windows));
  context.origin = shell::RemoteUrlPattern{
      std::make_shared<const urlpattern::UrlPattern>(std::move(compiled).value()), text};
  return context;
}

// Turns an address into the remote origin of a call, the value a context is asked to accept.
shell::CallOrigin remote(const char* address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.ok()) << address;
  return shell::RemoteOrigin{std::move(parsed).value()};
}

// A pattern of scheme and host alone accepts an address on that host whatever its path, query and
// fragment. It refuses another host, and neither origin kind ever accepts the other.
TEST(CallingContext, OriginKindsNeverCross) {
  auto local = local_context({"main"});
  auto vendor = remote_context("https://vendor.example", {"main"});
  EXPECT_TRUE(local.accepts(shell::LocalOrigin{}, "main", ""));
  EXPECT_FALSE(local.accepts(remote("https://vendor.example/"), "main", ""));
  EXPECT_TRUE(vendor.accepts(remote("https://vendor.example/a?b#c"), "main", ""));
  EXPECT_FALSE(vendor.accepts(shell::LocalOrigin{}, "main", ""));
  EXPECT_FALSE(vendor.accepts(remote("https://other.example/"), "main", ""));
}

// Web-view labels are tried first, window labels after; an empty list matches nothing.
TEST(CallingContext, LabelTest) {
  // The two lists are the context's patterns; `window` and `webview` are the labels the call
  // arrives with.
  struct Case {
    std::vector<const char*> windows, webviews;
    const char* window;
    const char* webview;
    bool accepted;
  };
  // For example, in the fourth row the window list is empty but the web-view pattern "pane"
  // matches, so the call is accepted. In the second row "Main" fails because matching is
  // case-sensitive, and the web-view label cannot help since no web-view patterns exist. In the
  // last row "other" fails and the glob "ma*" then matches "main".
  for (const Case& c : std::vector<Case>{
           {{"main"}, {}, "main", "anything", true},
           {{"main"}, {}, "Main", "main", false},
           {{}, {}, "main", "main", false},
           {{}, {"pane"}, "other", "pane", true},
           {{"main"}, {"pane"}, "other", "pane", true},
           {{"main"}, {"pane"}, "main", "other", true},
           {{"main"}, {"pane"}, "other", "other", false},
           {{"other", "ma*"}, {}, "main", "", true},
       }) {
    auto context = local_context(c.windows, c.webviews);
    EXPECT_EQ(context.accepts(shell::LocalOrigin{}, c.window, c.webview), c.accepted)
        << c.window << " / " << c.webview;
  }
}

TEST(PermissionChecker, KeepsAcceptingEntriesInOrder) {
  shell::ResolvedCommandTable table;
  table.allowed_commands["run"] = {remote_context("https://a.example", {"main"}),
                                   local_context({"main"}),
                                   remote_context("https://a.example/*", {"main"}),
                                   remote_context("https://a.example", {"other"})};
  shell::PermissionChecker checker({}, std::move(table));
  auto granted = checker.test("run", "main", "", remote("https://a.example/x"));
  ASSERT_TRUE(granted);
  ASSERT_EQ(granted->size(), 2u);
  EXPECT_EQ(std::get<shell::RemoteUrlPattern>((*granted)[0].origin).text, "https://a.example");
  EXPECT_EQ(std::get<shell::RemoteUrlPattern>((*granted)[1].origin).text, "https://a.example/*");
  // The copies share the compiled pattern.
  EXPECT_EQ(std::get<shell::RemoteUrlPattern>((*granted)[0].origin).pattern,
            std::get<shell::RemoteUrlPattern>(checker.table().allowed_commands.at("run")[0].origin)
                .pattern);
  // Command names must match exactly: neither a case change nor a trailing space finds "run". From
  // a local origin only entry 1 accepts.
  EXPECT_FALSE(checker.test("run", "main", "", remote("https://b.example/")));
  EXPECT_FALSE(checker.test("Run", "main", "", shell::LocalOrigin{}));
  EXPECT_FALSE(checker.test("run ", "main", "", shell::LocalOrigin{}));
  EXPECT_EQ(checker.test("run", "main", "", shell::LocalOrigin{})->size(), 1u);
}

// A denied entry that accepts the call refuses it; one that does not leaves the allowed map to
// decide.
TEST(PermissionChecker, DeniedEntriesComeFirst) {
  // The allowed glob "*" grants every window, so "main" passes. The denied "kiosk" entry overrides
  // that for the kiosk window alone.
  shell::ResolvedCommandTable table;
  table.allowed_commands["run"] = {local_context({"*"})};
  table.denied_commands["run"] = {local_context({"kiosk"})};
  shell::PermissionChecker checker({}, std::move(table));
  EXPECT_FALSE(checker.test("run", "kiosk", "", shell::LocalOrigin{}));
  EXPECT_TRUE(checker.test("run", "main", "", shell::LocalOrigin{}));
}

}  // namespace
