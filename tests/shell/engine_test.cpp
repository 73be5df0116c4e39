// The shell with the real engine (WebKitGTK under Xvfb): pages on the own origin and on an https
// loopback server call the test's own handler and the built-in groups through the channel.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "core/test/shell_fixture.h"
#include "runtime/runtime.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"
#include "shell/scripts.h"
#include "tls_server.h"
#include "url/url.h"

namespace shell::detail {
namespace {

using nlohmann::json;

// The same value goes both into the manager's options and into the channel script built for pages
// in build, so the two ends of the channel are set up with one key.
constexpr const char* key = "T3st-KEY-of-twenty!!";
// The folder is fixed when the file is compiled, from the source tree's macro. The fixture and
// fixture_dir commands read from it, and the path error texts expected in ImagesFromAPage are
// built from it.
constexpr const char* fixture_dir = ZENTROVA_SOURCE_DIR "/tests/shell/images";

// Builds one allow entry for a command. A string is compiled as a remote URL pattern and kept
// beside its source text, while LocalOrigin stands for the shell's own origin. The window label is
// compiled as a glob, so "*" in OwnOriginCallsThroughTheChannel admits any window.
CallingContext entry(std::variant<LocalOrigin, std::string> origin, const char* window) {
  CallingContext c;
  if (auto* text = std::get_if<std::string>(&origin)) {
    // A pattern that does not compile is recorded as a test failure that names the offending text.
    auto compiled = urlpattern::compile_remote_pattern(*text);
    EXPECT_TRUE(compiled.ok()) << *text;
    c.origin = RemoteUrlPattern{
        std::make_shared<const urlpattern::UrlPattern>(std::move(compiled).value()), *text};
  } else {
    c.origin = LocalOrigin{};
  }
  c.window_labels.push_back(glob::Pattern::compile(window).value());
  return c;
}

// An app-kind URL whose path is looked up among the embedded assets; every other field of the
// definition comes from testing::window_definition, and tests adjust position and size afterwards.
WindowDefinition window(std::string label, std::string path) {
  WebviewUrl url{WebviewUrl::Kind::app, std::nullopt, std::move(path)};
  return testing::window_definition(std::move(label), std::move(url));
}

// Builds the application context that build_manager receives. The version "1.0.3" is given both in
// the configuration and in the package details, and the identifier names the data folder that
// BrowsingDataPersistsAcrossRuns looks for.
ApplicationContext context(ResolvedCommandTable table, std::vector<WindowDefinition> windows) {
  Configuration config{};
  config.product_name = "Zentrova";
  config.version = "1.0.3";
  config.identifier = "com.zentrova.shelltest";
  config.app.windows = std::move(windows);
  // OwnOriginCallsThroughTheChannel expects the page's global flag to be true with this set.
  config.app.with_global_shell = true;
  // Set before the table is moved into the PermissionChecker below; after the move the local is no
  // longer used.
  table.has_app_manifest = true;
  return ApplicationContext{
      std::move(config),
      EmbeddedAssets(zentrova_embedded_assets()),
      std::nullopt,
      PackageDetails{"Zentrova", semver::parse("1.0.3").value(), "", "", ""},
      PermissionChecker({}, std::move(table)),
      std::vector<std::string_view>{interface_script(), logging_extension_script()},
      std::nullopt};
}

// The web view of the one window the test has.
WebKitWebView* only_web_view() {
  // The list is freed below, but the windows it names are not touched.
  GList* toplevels = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    // Only toplevels that hold a single child are searched, and that child must be a box. When
    // several web views exist, the last one found is returned; if none is found, the result is
    // null.
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    // The web view sits in a box, below the menu bar when there is one.
    if (child != nullptr && GTK_IS_BOX(child)) {
      GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
      for (GList* p = parts; p != nullptr; p = p->next) {
        if (WEBKIT_IS_WEB_VIEW(p->data)) found = WEBKIT_WEB_VIEW(p->data);
      }
      g_list_free(parts);
    }
  }
  g_list_free(toplevels);
  return found;
}

// One run of a shell: windows, a handler that records reports, a time limit.
struct EngineRun {
  // Stays null when build fails. ASSERT_TRUE inside build only returns from build, so every test
  // checks this pointer before going on.
  std::unique_ptr<Manager> manager;
  std::vector<json> reports;
  // The report whose arrival makes the count equal to this value closes all windows. Fewer reports
  // leave the run to the 60-second limit, and a value that is never reached lets the test close
  // the windows itself.
  std::size_t expected_reports = 1;
  // Runs from the setup step of Manager::run, which is where tests load a remote page into the web
  // view.
  std::function<void()> on_setup;
  std::function<void(const json&)> on_report;
  // Runs after the page's ready call has been answered, so mouse and menu actions start only once
  // the page has asked for them.
  std::function<void()> ready_hook;
  // Consulted before the built-in test commands; returning true means it has answered the call.
  std::function<bool(CommandCall&)> extra_handler;
  bool timed_out = false;

  // The handler captures this, so the run must stay where it is for as long as the manager lives.
  void build(ResolvedCommandTable table, std::vector<WindowDefinition> windows) {
    auto built =
        build_manager(context(std::move(table), std::move(windows)),
                      ManagerOptions{[this](CommandCall call) { return handle(std::move(call)); },
                                     key, channel_script(key, "linux", "builtin:channel/fetch")});
    ASSERT_TRUE(built.ok()) << built.error().message;
    manager = std::move(built).value();
  }

  // Answers the test's own commands. A false return leaves the call unanswered here;
  // OwnOriginCallsThroughTheChannel expects the page to get "Command nope not found" for such an
  // allowed but unhandled command.
  bool handle(CommandCall call) {
    if (extra_handler && extra_handler(call)) return true;
    if (call.command == "echo") {
      // The payload's JSON text is sent back as it is, so any change to the arguments on the way
      // shows up in the page's result.
      call.reply.resolve(call.payload.json);
    } else if (call.command == "echo_bytes") {
      // Reports whether the payload came as bytes, plus each byte as a number; bytes 0, 1, 254 and
      // 255 give {"kind":"bytes","bytes":[0,1,254,255]}.
      json bytes = json::array();
      for (std::uint8_t b : call.payload.bytes) bytes.push_back(b);
      call.reply.resolve(json{
          {"kind", call.payload.kind == Payload::Kind::bytes ? "bytes" : "json"},
          {"bytes", bytes}}.dump());
    } else if (call.command == "fixture") {
      // The bytes of a file in tests/shell/images, as a JSON array.
      auto name = decode_string(call, call.command, "name");
      // The name comes from the page as it is and is appended to the fixture folder.
      std::ifstream in(std::string(fixture_dir) + "/" + name.value(), std::ios::binary);
      json bytes = json::array();
      // The cast to uint8_t keeps bytes of 128 and above positive even where char is signed: a
      // read value of -1 becomes 255.
      for (char c; in.get(c);) bytes.push_back(static_cast<std::uint8_t>(c));
      call.reply.resolve(bytes.dump());
    } else if (call.command == "fixture_dir") {
      // resolve takes JSON text, so the folder is sent as a JSON string rather than as raw text.
      call.reply.resolve(json_string(fixture_dir));
    } else if (call.command == "ready") {
      // The reply is sent before the hook runs, so the page's await settles even if the hook
      // starts slow work.
      call.reply.resolve("null");
      if (ready_hook) ready_hook();
    } else if (call.command == "report") {
      reports.push_back(json::parse(call.payload.json));
      // The window label of the calling web view is added, which is how tests tell the reports of
      // two windows apart.
      reports.back()["window"] = call.webview.window_label;
      // The report is answered before any closing, so the page's own await on report completes.
      call.reply.resolve("null");
      if (on_report) on_report(reports.back());
      // The check is for equality, so reports that arrive past the expected count do not close the
      // windows again.
      if (reports.size() == expected_reports) close_all();
    } else {
      return false;
    }
    return true;
  }

  void close_all() {
    // Posted to the backend rather than run at once, so the windows are closed outside the handler
    // or timer that asked for it; the tests rely on run() returning once they are gone.
    manager->backend().post([this] {
      for (NativeWindow* w : manager->windows()) w->close();
    });
  }

  // Runs the manager with a 60-second guard. When the guard fires, it marks the run as timed out
  // and closes every window, so a page that never reports still lets run() return and the test
  // fail.
  int run() {
    ManagerApp app(*manager);
    const guint limit = g_timeout_add_seconds(
        60,
        [](gpointer self) -> gboolean {
          auto* run = static_cast<EngineRun*>(self);
          run->timed_out = true;
          run->close_all();
          // The source removes itself after firing, so it fires at most once.
          return G_SOURCE_REMOVE;
        },
        this);
    const int code = manager->run(
        app,
        [this](App&) -> base::Result<void> {
          if (on_setup) on_setup();
          return {};
        },
        [](App&, RunEvent&) {});
    // A source that has fired is already gone and its id must not be removed a second time, so
    // removal happens only when the limit was not reached.
    if (!timed_out) g_source_remove(limit);
    return code;
  }
};

std::string error_of(const json& outcome) {
  return outcome.contains("error") && outcome["error"].is_string()
             ? outcome["error"].get<std::string>()
             : "(no rejection) " + outcome.dump();
}

TEST(Engine, OwnOriginCallsThroughTheChannel) {
  ResolvedCommandTable table;
  // Each of these commands is allowed only to the own origin in the window labelled main. "secret"
  // and builtin:log/log are not listed, so they are refused by the ACL. "nope" is listed but not
  // handled, so it is not found.
  for (const char* c :
       {"echo", "echo_bytes", "nope", "builtin:window/is_maximized", "builtin:window/title",
        "builtin:tray/new", "builtin:window/no_such_command", "builtin:app/version",
        "builtin:event/listen", "builtin:event/unlisten", "builtin:event/emit"}) {
    table.allowed_commands[c] = {entry(LocalOrigin{}, "main")};
  }
  // The report command alone is open to any window label, so the side window can report that its
  // echo was refused.
  table.allowed_commands["report"] = {entry(LocalOrigin{}, "*")};
  EngineRun run;
  // One report is expected from each of the two windows.
  run.expected_reports = 2;
  WindowDefinition side_window = window("side", "side.html");
  // Beside the main window, so that the screenshot shows both.
  side_window.maximized = false;
  // x 1300 lies to the right of where the main window sits, so both windows appear in the
  // screenshot of the root window.
  side_window.x = 1300;
  side_window.y = 80;
  side_window.width = 560;
  side_window.height = 360;
  side_window.min_width = side_window.min_height = std::nullopt;
  side_window.title = "Zentrova side";
  run.build(std::move(table), {window("main", "index.html"), side_window});
  ASSERT_TRUE(run.manager);
  // The screenshot is taken only for the main page's report; the side page's report returns early.
  run.on_report = [&](const json& report) {
    if (report.value("page", "") == "side") return;
    // The main page has finished: the window as it looks now.
    std::filesystem::create_directories(ZENTROVA_SOURCE_DIR "/build");
    // std::system returns 0 only if the shell command ran and exited with 0, which the test
    // expects.
    const int shot =
        std::system("import -window root " ZENTROVA_SOURCE_DIR "/build/shell-shot.png");
    EXPECT_EQ(shot, 0);
  };
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 2u);
  json main, side;
  // Reports may arrive in either order, so they are sorted by their page field, and any page other
  // than "side" counts as main.
  for (const json& r : run.reports) (r.value("page", "") == "side" ? side : main) = r;

  EXPECT_EQ(main["window"], "main");
  EXPECT_EQ(main["global"], true);
  EXPECT_EQ(main["location"], "zentrova://localhost/index.html");
  EXPECT_EQ(main["echo"]["ok"], json::parse(R"({"text":"hola … \u2028","n":[1,2,3]})"));
  EXPECT_EQ(main["bytes"]["ok"], json::parse(R"({"kind":"bytes","bytes":[0,1,254,255]})"));
  EXPECT_EQ(main["buffer"]["ok"], json::parse(R"({"kind":"bytes","bytes":[7,8]})"));
  EXPECT_EQ(error_of(main["unknown"]), "Command nope not found");
  EXPECT_EQ(error_of(main["denied"]), "Command secret not allowed by ACL");
  EXPECT_EQ(error_of(main["log"]), "Command builtin:log/log not allowed by ACL");
  EXPECT_EQ(main["maximized"]["ok"], true);
  EXPECT_EQ(main["title"]["ok"], "Zentrova");
  EXPECT_EQ(error_of(main["tray"]), "plugin tray not found");
  EXPECT_EQ(error_of(main["window_unknown"]), "Command no_such_command not found");
  EXPECT_EQ(main["version"]["ok"], "1.0.3");
  EXPECT_EQ(main["sep"], "/");
  EXPECT_EQ(main["os"], "linux");
  EXPECT_TRUE(main["cyclic"].contains("error"));
  EXPECT_EQ(main["event"]["event"], "ping");
  EXPECT_EQ(main["event"]["payload"], json::parse(R"({"n":5})"));
  EXPECT_EQ(main["unkeyed_settled"], 0);
  // rfind with position 0 is a prefix check: only the start of the malformed-JSON message is
  // fixed.
  EXPECT_EQ(error_of(main["lone_surrogate"]).rfind("invalid channel message: malformed JSON", 0), 0u)
      << main["lone_surrogate"];
  EXPECT_EQ(error_of(main["nul"]), "invalid channel message: text after the message's end");

  // The same page in a window whose label the table does not name.
  EXPECT_EQ(side["window"], "side");
  // The command is the same as in the main window, but the allow entry names only "main", so the
  // side window is refused.
  EXPECT_EQ(error_of(side["echo"]), "Command echo not allowed by ACL");
}

// What the print command's decoding makes of a payload: printer and bytes, or the rejection.
json decoded(const Payload& payload) {
  // Decodes the way the print command does and returns the first error only. The printer is
  // decoded before the data, so a payload that is wrong in both reports the printer.
  Arguments args(payload, {"data"});
  auto printer = args.optional_string("imprimir_raw", "printer");
  if (!printer) return {{"error", printer.error().message}};
  auto data = args.bytes("imprimir_raw", "data");
  if (!data) return {{"error", data.error().message}};
  // A missing or null printer becomes JSON null in the result, so two outcomes compare equal
  // regardless of how they arrived.
  return {{"printer", printer->has_value() ? json(**printer) : json()}, {"bytes", *data}};
}

// A long Array of bytes may travel as bytes beside the JSON text: the command decodes and rejects
// exactly what it would from the JSON text of the same arguments.
TEST(Engine, ByteArraysDecodeAsTheirJsonText) {
  ResolvedCommandTable table;
  // All three commands are open only to the own origin in window main.
  for (const char* c : {"decode_data", "decode_text", "report"}) {
    table.allowed_commands[c] = {entry(LocalOrigin{}, "main")};
  }
  EngineRun run;
  run.extra_handler = [](CommandCall& call) {
    // Reports whether the payload carried its data as separate bytes, next to the decoded result.
    if (call.command == "decode_data") {
      call.reply.resolve(
          json{{"as_bytes", call.payload.data_bytes.has_value()}, {"result", decoded(call.payload)}}
              .dump());
    } else if (call.command == "decode_text") {
      // Takes the page's JSON text of the same arguments and decodes it with Payload::from_json,
      // so the two paths can be compared.
      call.reply.resolve(
          json{{"result", decoded(Payload::from_json(decode_string(call, "t", "text").value()))}}
              .dump());
    } else {
      return false;
    }
    return true;
  };
  run.build(std::move(table), {window("main", "data.html")});
  ASSERT_TRUE(run.manager);
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 1u);
  const json& r = run.reports[0];

  // The cases whose data is expected to arrive as bytes beside the JSON text; every other case
  // must arrive as JSON text only.
  const std::set<std::string> as_bytes = {"ends",       "printer", "printer_null", "printer_number",
                                          "minus_zero", "growth",  "extra_members"};
  for (const auto& [name, outcome] : r.items()) {
    // The window label added by handle is not a case.
    if (name == "window") continue;
    // For every case, the result decoded from what was sent must match the result decoded from the
    // plain JSON text, errors included.
    EXPECT_EQ(outcome["sent"]["result"], outcome["text"]["result"]) << name;
    EXPECT_EQ(outcome["sent"]["as_bytes"], as_bytes.count(name) == 1) << name;
  }
  const auto error = [&](const char* name) { return r[name]["sent"]["result"].value("error", ""); };
  const auto bytes = [&](const char* name) { return r[name]["sent"]["result"]["bytes"]; };
  const std::string prefix = "invalid args `data` for command `imprimir_raw`: ";
  EXPECT_EQ(bytes("short"), json::parse("[0,255]"));
  EXPECT_EQ(bytes("ends").size(), 5002u);
  // Element 4999 is (4999 * 7) & 255: 34993 - 136 * 256 = 177.
  EXPECT_EQ(bytes("ends")[4999], (4999 * 7) & 255);
  EXPECT_EQ(bytes("ends")[5000], 0);
  EXPECT_EQ(bytes("ends")[5001], 255);
  EXPECT_EQ(bytes("minus_zero")[5000], 0);
  EXPECT_EQ(r["printer"]["sent"]["result"]["printer"], "Caja 1");
  // 0x20003 is 131075 elements. The last one, 131074 * 13 = 1703962, keeps 1703962 - 6656 * 256 =
  // 26 after masking.
  EXPECT_EQ(bytes("growth").size(), 0x20003u);
  EXPECT_EQ(bytes("growth")[0x20002], (0x20002 * 13) & 255);
  EXPECT_EQ(error("printer_number"),
            "invalid args `printer` for command `imprimir_raw`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(error("short_bad"), prefix + "invalid value: integer `256`, expected u8");
  EXPECT_EQ(error("hole"), prefix + "invalid type: null, expected u8");
  EXPECT_EQ(error("sparse"), prefix + "invalid type: null, expected u8");
  EXPECT_EQ(error("fraction"), prefix + "invalid type: floating point `1.5`, expected u8");
  EXPECT_EQ(error("above"), prefix + "invalid value: integer `256`, expected u8");
  EXPECT_EQ(error("string_element"), prefix + "invalid type: string \"1\", expected u8");
  EXPECT_EQ(error("string_data"), prefix + "invalid type: string \"abc\", expected a sequence");
  EXPECT_EQ(error("typed_data"), prefix + "invalid type: map, expected a sequence");
  EXPECT_EQ(error("missing"), prefix + "command imprimir_raw missing required key data");
  EXPECT_EQ(bytes("number_object")[5000], 5);
  EXPECT_EQ(bytes("array_to_json"), json::parse("[9]"));
  EXPECT_EQ(bytes("args_to_json"), json::parse("[4]"));
}

// Every image command from a page, through the real channel and gate, with the platform's decoder.
TEST(Engine, ImagesFromAPage) {
  ResolvedCommandTable table;
  // Every command in the image group is allowed through its full name, so a command added to the
  // group is covered here without editing the test.
  for (std::string_view c : builtin::image::commands) {
    table.allowed_commands[builtin::full_name(builtin::image::group, c)] = {
        entry(LocalOrigin{}, "main")};
  }
  for (const char* c : {"builtin:resources/close", "fixture", "fixture_dir", "report"}) {
    table.allowed_commands[c] = {entry(LocalOrigin{}, "main")};
  }
  EngineRun run;
  run.build(std::move(table), {window("main", "images.html")});
  ASSERT_TRUE(run.manager);
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 1u);
  const json& r = run.reports[0];

  // The expected rid is the text "number" rather than an id, so the varying id itself is left out
  // of the comparison.
  const auto image = [](int width, int height, std::vector<int> rgba) {
    return json{
        {"rid", "number"}, {"size", {{"width", width}, {"height", height}}}, {"rgba", rgba}};
  };
  // A 3 by 2 image gives 6 pixels of 4 values each, 24 values in all.
  const std::vector<int> pixels_png = {255, 0, 0, 255, 0,   255, 0,   128, 0, 0, 255, 0,
                                       1,   2, 3, 4,   250, 251, 252, 253, 9, 8, 7,   6};
  std::vector<int> ico_large;
  // 32 * 32 = 1024 pixels, each with the same 4 values, so 4096 values in all.
  for (int i = 0; i < 32 * 32; ++i) ico_large.insert(ico_large.end(), {10, 200, 10, 255});
  struct Made {
    const char* name;
    json expected;
  };
  const std::vector<Made> made = {
      {"new", image(2, 1, {255, 0, 0, 255, 0, 255, 0, 128})},
      {"png", image(3, 2, pixels_png)},
      {"png_json", image(3, 2, pixels_png)},
      {"png_rgb", image(2, 1, {10, 20, 30, 255, 40, 50, 60, 255})},
      {"path", image(3, 2, pixels_png)},
      // Of an icon's images the largest.
      {"ico", image(32, 32, ico_large)},
  };
  for (const Made& m : made) EXPECT_EQ(r[m.name], m.expected) << m.name;
  // A JPEG is lossy: its size, and its colour near the one it was saved with.
  ASSERT_EQ(r["jpeg"]["size"], json::parse(R"({"width":8,"height":4})")) << r["jpeg"].dump();
  // The loop moves in steps of 4 over 8 * 4 * 4 = 128 values, covering all 32 pixels. Each colour
  // channel may be off by up to 6, but alpha must be exactly 255.
  for (std::size_t i = 0; i < 8 * 4 * 4; i += 4) {
    const auto& px = r["jpeg"]["rgba"];
    EXPECT_NEAR(px[i].get<int>(), 0x33, 6);
    EXPECT_NEAR(px[i + 1].get<int>(), 0x66, 6);
    EXPECT_NEAR(px[i + 2].get<int>(), 0xcc, 6);
    EXPECT_EQ(px[i + 3].get<int>(), 255);
  }

  const std::string unknown_format =
      "the bytes are not an image of a known format (PNG, ICO or JPEG)";
  struct Rejected {
    const char* name;
    std::string error;
  };
  // The size limit is on total pixels. 100000 x 100000 is 10^10, far past 16777216, and 16777217 x
  // 1 is just one pixel over, so a single long side is caught too.
  const std::vector<Rejected> rejected = {
      {"new_short",
       "invalid args `rgba` for command `builtin:image/new`: expected 1 x 1 x 4 = 4 "
       "bytes, got 3"},
      {"new_zero", "the image is empty: 0 x 5 pixels"},
      {"new_huge",
       "the image is too large: 100000 x 100000 pixels, at most 16777216 pixels in all"},
      {"new_strip", "the image is too large: 16777217 x 1 pixels, at most 16777216 pixels in all"},
      {"new_not_byte",
       "invalid args `rgba` for command `builtin:image/new`: invalid value: "
       "integer `256`, expected u8"},
      {"new_no_height",
       "invalid args `height` for command `builtin:image/new`: command "
       "builtin:image/new missing required key height"},
      {"huge_png",
       "the image is too large: 100000 x 100000 pixels, at most 16777216 pixels in all"},
      {"ico_cut", "the image could not be decoded: the file is incomplete"},
      {"truncated", "the image could not be decoded: the file is incomplete"},
      {"text", unknown_format},
      {"empty", unknown_format},
      {"bytes_missing",
       "invalid args `bytes` for command `builtin:image/from_bytes`: command "
       "builtin:image/from_bytes missing required key bytes"},
      {"path_missing", "could not open the image file " + std::string(fixture_dir) + "/none.png"},
      {"path_folder", "could not read the image file " + std::string(fixture_dir)},
      {"path_not_text",
       "invalid args `path` for command `builtin:image/from_path`: invalid type: "
       "integer `7`, expected a string"},
      {"rgba_unknown", "resource id 999999 is invalid"},
      {"size_bad_rid",
       "invalid args `rid` for command `builtin:image/size`: invalid type: "
       "string \"x\", expected u32"},
  };
  // Each rejection must match its message exactly.
  for (const Rejected& c : rejected) EXPECT_EQ(error_of(r[c.name]), c.error) << c.name;

  // Closing: the id is gone for every command, and closing again is refused.
  EXPECT_EQ(r["close"], json::parse(R"({"ok":null})"));
  // Only the start of the closed-id message is fixed. The same full text must then come back from
  // size and rgba on that id.
  const std::string closed = error_of(r["close_again"]);
  EXPECT_EQ(closed.rfind("resource id ", 0), 0u) << closed;
  EXPECT_EQ(error_of(r["size_closed"]), closed);
  EXPECT_EQ(error_of(r["rgba_closed"]), closed);

  // 1024 * 1024 pixels at 4 bytes each gives 4194304 bytes, all matching what the page expected.
  EXPECT_EQ(
      r["big"],
      json::parse(R"({"length":4194304,"mismatches":0,"size":{"width":1024,"height":1024}})"));
  EXPECT_EQ(error_of(r["big_refetch"]), "data channel 1 has nothing to fetch");
  // The large answer was queued, and fetched.
  EXPECT_EQ(run.manager->data_channel().next_id, 2u);
  EXPECT_TRUE(run.manager->data_channel().entries.empty());
}

// Answers drag-data-get with one file URI whose space is escaped as %20; the page is expected to
// receive the unescaped path.
void offer_file(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>("file:///tmp/ticket%201.txt"), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

// A file dragged from another window onto the web view: the page hears it as events, and the web
// view does not open the file.
TEST(Engine, FileDropBecomesEventsOfThePage) {
  ResolvedCommandTable table;
  // builtin:event/listen is allowed so the page can subscribe to the drag events before it sends
  // ready.
  for (const char* c : {"report", "ready", "builtin:event/listen"}) {
    table.allowed_commands[c] = {entry(LocalOrigin{}, "main")};
  }
  WindowDefinition main = window("main", "drop.html");
  // At 0, 0 and 1100 wide, the main window spans x 0 to 1100, so the last points of the mouse path
  // (900, 700, 500 at y 300) are over the web view.
  main.maximized = false;
  main.x = 0;
  main.y = 0;
  main.width = 1100;
  main.height = 700;
  main.min_width = main.min_height = std::nullopt;
  EngineRun run;
  run.build(std::move(table), {main});
  ASSERT_TRUE(run.manager);

  // The drag source: a button in a window of the test's own, offering one file.
  GtkWidget* source_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source_window), "drag source");
  // Placed at x 1400, right of the main window, so the path starts outside the web view and the
  // page first sees the drag enter.
  gtk_window_move(GTK_WINDOW(source_window), 1400, 100);
  GtkWidget* button = gtk_button_new_with_label("drag me");
  gtk_widget_set_size_request(button, 200, 120);
  gtk_container_add(GTK_CONTAINER(source_window), button);
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  // The button starts a copy drag with the first mouse button and offers only the uri-list target
  // above.
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(&offer_file), nullptr);
  gtk_widget_show_all(source_window);

  run.ready_hook = [&] {
    // Press on the button, move onto the web view in steps, release.
    int bx = 0, by = 0;
    // Screen position of the button's centre: the origin of its GDK window plus the centre of its
    // allocation within that window.
    gdk_window_get_origin(gtk_widget_get_window(button), &bx, &by);
    GtkAllocation a{};
    gtk_widget_get_allocation(button, &a);
    bx += a.x + a.width / 2;
    by += a.y + a.height / 2;
    // The pauses give the toolkit time to notice the press and each move before the next step.
    const std::string script =
        "xdotool mousemove " + std::to_string(bx) + " " + std::to_string(by) +
        " && sleep 0.3 && xdotool mousedown 1 && sleep 0.3"
        " && for x in 1380 1300 1100 900 700 500; do xdotool mousemove $x 300; sleep 0.15; done"
        " && sleep 0.3 && xdotool mouseup 1";
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                     const_cast<gchar*>(script.c_str()), nullptr};
    GError* error = nullptr;
    // Spawned asynchronously, so the main loop keeps running and can deliver the drag while the
    // script moves the mouse; a blocking call would stall it.
    EXPECT_TRUE(
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
        << (error ? error->message : "");
  };
  EXPECT_EQ(run.run(), 0);
  // The source window belongs to the test, not to the manager, so it is destroyed here after the
  // run.
  gtk_widget_destroy(source_window);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 1u);
  const json& report = run.reports[0];
  EXPECT_EQ(report["location"], "zentrova://localhost/drop.html");
  std::vector<std::string> order;
  // Consecutive events of the same name are collapsed, so repeated drag-over events count once.
  // Every event except drag-over must carry the unescaped path.
  for (const json& e : report["seen"]) {
    const std::string name = e["event"];
    if (order.empty() || order.back() != name) order.push_back(name);
    if (name != "zentrova://drag-over") {
      EXPECT_EQ(e["paths"], json::parse(R"(["/tmp/ticket 1.txt"])")) << name;
    }
  }
  ASSERT_FALSE(order.empty());
  // The drag must begin with enter and end with a drop, and never leave in between.
  EXPECT_EQ(order.front(), "zentrova://drag-enter");
  EXPECT_EQ(order.back(), "zentrova://drag-drop");
  EXPECT_EQ(std::count(order.begin(), order.end(), "zentrova://drag-leave"), 0);
}

// The centre of a widget on the screen.
std::pair<int, int> centre(GtkWidget* widget) {
  // Same position arithmetic as in the drop test: the GDK window origin plus the centre of the
  // allocation.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation a{};
  gtk_widget_get_allocation(widget, &a);
  return {x + a.x + a.width / 2, y + a.y + a.height / 2};
}

void click(std::pair<int, int> at) {
  // Moves, waits 0.2 s, then clicks; it runs asynchronously for the same reason as the drag
  // script, so the menus can open while it runs.
  const std::string script = "xdotool mousemove " + std::to_string(at.first) + " " +
                             std::to_string(at.second) + " && sleep 0.2 && xdotool click 1";
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                   const_cast<gchar*>(script.c_str()), nullptr};
  GError* error = nullptr;
  EXPECT_TRUE(
      g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
      << (error ? error->message : "");
}

// The children of a container, in order.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  // Only the list is freed, not the widgets it holds.
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l != nullptr; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// Finds the menu bar in the box of a toplevel window; when there are several, the last one found
// is returned, and null when there is none.
GtkWidget* menu_bar() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child == nullptr || !GTK_IS_BOX(child)) continue;
    for (GtkWidget* part : children(child)) {
      if (GTK_IS_MENU_BAR(part)) found = part;
    }
  }
  g_list_free(toplevels);
  return found;
}

void after(guint ms, std::function<void()> step) {
  // The step is copied to the heap and called once, since the source removes itself. The destroy
  // notify deletes it, whether the source ran or was removed first.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(step)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Every menu command from a page through the channel and the gate; then the menu bar and a
// popup clicked as a user would, their choices heard by the page as events.
TEST(Engine, MenusFromThePage) {
  ResolvedCommandTable table;
  // As with images, every command of the menu group is allowed through its full name.
  for (std::string_view c : builtin::menu::commands) {
    table.allowed_commands[builtin::full_name(builtin::menu::group, c)] = {
        entry(LocalOrigin{}, "main")};
  }
  for (const char* c : {"report", "ready", "popup_shown", "builtin:event/listen",
                        "builtin:resources/close", "builtin:image/new"}) {
    table.allowed_commands[c] = {entry(LocalOrigin{}, "main")};
  }
  WindowDefinition main = window("main", "menu.html");
  main.maximized = false;
  main.x = 0;
  main.y = 0;
  main.width = 900;
  main.height = 560;
  main.min_width = main.min_height = std::nullopt;
  EngineRun run;
  run.build(std::move(table), {main});
  ASSERT_TRUE(run.manager);

  // Clicks the first top-level item of the bar, waits 1.2 s for its submenu to open, takes a
  // screenshot, then clicks the submenu's first item.
  run.ready_hook = [&] {
    GtkWidget* bar = menu_bar();
    // ASSERT inside the lambda only leaves the lambda; the run then ends through the time limit.
    ASSERT_NE(bar, nullptr);
    const std::vector<GtkWidget*> top = children(bar);
    ASSERT_FALSE(top.empty());
    GtkWidget* caja = top.front();
    click(centre(caja));
    after(1200, [caja] {
      GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(caja));
      ASSERT_NE(submenu, nullptr);
      const std::vector<GtkWidget*> items = children(submenu);
      ASSERT_FALSE(items.empty());
      std::filesystem::create_directories(ZENTROVA_SOURCE_DIR "/build");
      std::system("import -window root " ZENTROVA_SOURCE_DIR "/build/shell-menu-bar.png");
      click(centre(items.front()));
    });
  };
  run.extra_handler = [&](CommandCall& call) {
    // The page signals that it has opened its popup menu, and only then is the popup looked for.
    if (call.command != "popup_shown") return false;
    call.reply.resolve("null");
    // After 800 ms, looks for a toplevel whose child is a mapped menu. The mapped check skips
    // submenus that are not on screen, so only the open popup is clicked.
    after(800, [] {
      GList* toplevels = gtk_window_list_toplevels();
      GtkWidget* popup = nullptr;
      for (GList* l = toplevels; l != nullptr; l = l->next) {
        GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) popup = child;
      }
      g_list_free(toplevels);
      ASSERT_NE(popup, nullptr);
      std::system("import -window root " ZENTROVA_SOURCE_DIR "/build/shell-menu-popup.png");
      click(centre(children(popup).front()));
    });
    return true;
  };
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 1u);
  const json& calls = run.reports[0];

  // Answers, by call.
  const std::vector<std::pair<const char*, const char*>> answers = {
      {"new_menu", R"({"rid":1,"id":"bar","kind":"menu"})"},
      {"new_text", R"({"rid":3,"id":"cobrar","kind":"text"})"},
      {"new_separator", R"({"rid":5,"id":"5","kind":"separator"})"},
      {"append", "null"},
      {"append_one", "null"},
      {"prepend", "null"},
      {"items_after_insert", R"(["cobrar","anular","5","ticket"])"},
      {"remove", "null"},
      {"remove_at", R"({"rid":7,"id":"ver","kind":"submenu"})"},
      {"items", R"(["caja:submenu"])"},
      {"get", R"("ticket:check")"},
      {"get_missing", "null"},
      {"text", R"("Cobrar")"},
      {"set_text", "null"},
      {"text_after", R"("Cobrar venta")"},
      {"is_enabled", "true"},
      {"set_enabled", "null"},
      {"is_enabled_after", "false"},
      {"is_checked", "true"},
      {"set_checked", "null"},
      {"is_checked_after", "false"},
      {"set_accelerator", "null"},
      {"set_icon_none", "null"},
      {"set_as_app_menu", "null"},
      {"set_as_window_menu", "null"},
      {"set_as_macos_windows_menu", "null"},
      {"set_as_macos_help_menu", "null"},
      {"default_items", R"(["file","edit"])"},
      {"set_icon", "null"},
      {"new_with_icon", R"("text")"},
      {"loose_items", "[]"},
      {"close", "null"},
      {"popup", "null"},
      {"cajon_checked", "true"},
  };
  // Every answer must be exactly {"ok": value}; the rids show the order in which the page created
  // its resources.
  for (const auto& [name, expected] : answers) {
    EXPECT_EQ(calls[name], json({{"ok", json::parse(expected)}})) << name;
  }
  // Only the kind and id are fixed for these two answers; the rest of each answer is not compared.
  EXPECT_EQ(calls["create_default"]["ok"]["kind"], "menu");
  EXPECT_EQ(calls["new_submenu_with_items"]["ok"]["id"], "ver");

  // Refusals, by call: a part of the message.
  const std::vector<std::pair<const char*, const char*>> refusals = {
      {"bad_kind", "expected one of menu, submenu, text, check, separator"},
      {"bad_separator_text", "`text` for command `builtin:menu/new`: not an argument of a separator"},
      {"bad_menu_in_menu", "is a menu, which stands in no other"},
      {"bad_self", "would hold itself"},
      {"bad_twice", "resource id 3 is already in a menu"},
      {"bad_some_bad", "resource id 4000000000 is invalid"},
      {"bad_position", "position 99 is past the end of menu 2 (3 items)"},
      {"bad_remove_at", "position 7 is past the end of menu 1 (1 items)"},
      {"bad_remove", "is not in menu 2"},
      {"bad_separator_state", "a separator has no text"},
      {"bad_checked_state", "a menu item has no checked state"},
      {"bad_enabled_type", "expected a boolean"},
      {"bad_items_of_item", "a menu item, which holds no items"},
      {"bad_window_menu", "is a submenu, not a menu"},
      {"bad_accelerator", "`Nope` is not a key this shell knows"},
      {"bad_typed_accelerator", "would take a typed key from the page"},
      {"bad_missing_rid", "missing required key rid"},
      {"bad_unknown_rid", "resource id 987654 is invalid"},
      {"bad_popup_at", "expected {x, y}"},
      {"bad_other_window", "window nowhere not found"},
      {"bad_closed", "is invalid"},
      {"bad_too_deep", "would nest submenus more than 8 deep"},
      {"bad_closed_icon", "`icon` for command `builtin:menu/set_icon`: resource id"},
      {"bad_icon_not_image", "is a submenu, not an image"},
      {"bad_separator_icon", "a separator has no icon"},
  };
  // Each refusal is matched by a substring, and the full message is printed when it is missing.
  for (const auto& [name, part] : refusals) {
    EXPECT_NE(error_of(calls[name]).find(part), std::string::npos)
        << name << ": " << error_of(calls[name]);
  }
  // The bar choice comes first, then the popup's, in the order the two clicks were made.
  EXPECT_EQ(calls["chosen"], json::parse(R"(["cobrar","cajon"])"));
}

// Served by the https server at two paths. It reports its path, whether the global exists, and the
// results of echo and local_only. After reporting from /allowed/ it moves on to /other/, which
// yields the second report.
const char* remote_page = R"(<!doctype html><html><head><meta charset="utf-8"><title>vendor</title>
</head><body><script>
(async function () {
  const z = window.__ZENTROVA__;
  async function outcome(p) { try { return { ok: await p }; } catch (e) { return { error: e }; } }
  const results = { page: location.pathname, global: typeof z === 'object' };
  results.echo = await outcome(z.invoke('echo', { from: location.pathname }));
  results.local_only = await outcome(z.invoke('local_only'));
  await z.invoke('report', results);
  if (location.pathname === '/allowed/') location.href = '/other/';
})();
</script></body></html>)";

TEST(Engine, RemoteOriginsArePatternMatched) {
  testing::TlsServer server({{"/allowed/", remote_page}, {"/other/", remote_page}});
  ASSERT_TRUE(server.ok());
  ResolvedCommandTable table;
  // echo is open to the own origin and to pages under /allowed/ on the server, while report is
  // open to any path on the server.
  table.allowed_commands["echo"] = {entry(LocalOrigin{}, "main"),
                                    entry(server.origin() + "/allowed/*", "main")};
  table.allowed_commands["local_only"] = {entry(LocalOrigin{}, "main")};
  table.allowed_commands["report"] = {entry(server.origin() + "/*", "main")};
  EngineRun run;
  run.expected_reports = 2;
  run.build(std::move(table), {window("main", "blank.html")});
  ASSERT_TRUE(run.manager);
  // The window starts on blank.html; the remote page is loaded from the setup step, once the web
  // view exists.
  run.on_setup = [&] {
    // Trust the test's own certificate for this host, then go to the remote page.
    WebKitWebView* view = only_web_view();
    ASSERT_NE(view, nullptr);
    GError* error = nullptr;
    GTlsCertificate* cert =
        g_tls_certificate_new_from_pem(server.certificate_pem().c_str(), -1, &error);
    ASSERT_NE(cert, nullptr) << (error ? error->message : "");
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), cert,
                                                      "127.0.0.1");
    g_object_unref(cert);
    webkit_web_view_load_uri(view, (server.origin() + "/allowed/").c_str());
  };
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 2u);
  const json& allowed = run.reports[0];
  const json& other = run.reports[1];
  EXPECT_EQ(allowed["page"], "/allowed/");
  EXPECT_EQ(allowed["global"], true);
  EXPECT_EQ(allowed["echo"]["ok"], json::parse(R"({"from":"/allowed/"})"));
  // An allow entry for the own origin only does not extend to the remote page.
  EXPECT_EQ(error_of(allowed["local_only"]), "Command local_only not allowed by ACL");
  EXPECT_EQ(other["page"], "/other/");
  EXPECT_EQ(error_of(other["echo"]), "Command echo not allowed by ACL");
}

// Reports impresoras and imprimir_raw, then heads for the own origin and fires 20 unawaited
// imprimir_raw calls with data [67]. The test expects none of them to reach the handler.
const char* impostor_page = R"(<!doctype html><html><head><meta charset="utf-8"><title>x</title>
</head><body><script>
(async function () {
  const z = window.__ZENTROVA__;
  async function outcome(p) { try { return { ok: await p }; } catch (e) { return { error: e }; } }
  const results = { page: location.href };
  results.impresoras = await outcome(z.invoke('impresoras'));
  results.imprimir = await outcome(z.invoke('imprimir_raw', { printer: 'Caja', data: [66] }));
  await z.invoke('report', results);
  // Calls sent while the web view goes to the own origin still come from this page.
  location.href = 'zentrova://localhost/blank.html';
  for (let i = 0; i < 20; i++) z.invoke('imprimir_raw', { printer: 'Caja', data: [67] });
})();
</script></body></html>)";

// A local listener on the shell's own host name, on a port of its own, is not the shell: its page
// is refused the commands of the own origin, which keeps its grants.
TEST(Engine, OnlyTheShellsOwnAssetsAreTheOwnOrigin) {
  // Plain HTTP on a port of its own. The impostor origin below reuses the shell's host name with
  // that port.
  testing::TlsServer server({{"/pos/", impostor_page}}, testing::TlsServer::Transport::plain);
  ASSERT_TRUE(server.ok());
  const std::string impostor = "http://zentrova.localhost:" + std::to_string(server.port());
  ResolvedCommandTable table;
  // The product's grants: the own origin and the vendor's host.
  for (const char* command : {"impresoras", "imprimir_raw"}) {
    table.allowed_commands[command] = {
        entry(LocalOrigin{}, "main"), entry(std::string("https://pos.zentrova.example"), "main"),
        entry(std::string("https://pos.zentrova.example/*"), "main")};
  }
  // Report is the one command the impostor origin may call, so its refusals can still be reported.
  table.allowed_commands["report"] = {entry(LocalOrigin{}, "main"), entry(impostor + "/*", "main")};
  WindowDefinition main = window("main", "origin.html");
  // Names under .localhost reach the loopback address; here the listener is also the proxy, so
  // that the name needs no resolver.
  main.proxy_url = url::parse(server.origin()).value();
  EngineRun run;
  // The handler never reaches 3 reports; the load-changed handler below closes the windows
  // instead.
  run.expected_reports = 3;  // never reached: the test ends once the last page has loaded
  run.build(std::move(table), {main});
  ASSERT_TRUE(run.manager);
  std::vector<std::string> printed;
  int listed = 0;
  // Counts listing calls and records each print payload, so the test can tell which page's calls
  // got through.
  const auto handler = [&](CommandCall& call) {
    if (call.command == "impresoras") {
      ++listed;
      call.reply.resolve(R"(["Caja"])");
      return true;
    }
    if (call.command == "imprimir_raw") {
      printed.push_back(call.payload.json);
      call.reply.resolve("null");
      return true;
    }
    return false;
  };
  run.extra_handler = handler;
  // After the first report, from the own page, the impostor page is loaded. After the second
  // report, the run waits until the impostor's move to blank.html has finished loading before
  // closing.
  run.on_report = [&](const json&) {
    WebKitWebView* view = only_web_view();
    ASSERT_NE(view, nullptr);
    if (run.reports.size() == 1) {
      webkit_web_view_load_uri(view, (impostor + "/pos/").c_str());
      return;
    }
    // Ends once the own page the impostor went to has loaded: its last calls were handled.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                       const char* uri = webkit_web_view_get_uri(v);
                       if (event == WEBKIT_LOAD_FINISHED && uri != nullptr &&
                           std::string(uri) == "zentrova://localhost/blank.html")
                         static_cast<EngineRun*>(self)->close_all();
                     }),
                     &run);
  };
  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.reports.size(), 2u);
  const json& own = run.reports[0];
  const json& other = run.reports[1];
  EXPECT_EQ(own["page"], "zentrova://localhost/origin.html");
  EXPECT_EQ(own["impresoras"]["ok"], json::parse(R"(["Caja"])"));
  EXPECT_EQ(own["imprimir"]["ok"], nullptr);
  EXPECT_EQ(other["page"], impostor + "/pos/");
  EXPECT_EQ(error_of(other["impresoras"]), "Command impresoras not allowed by ACL");
  EXPECT_EQ(error_of(other["imprimir"]), "Command imprimir_raw not allowed by ACL");
  // Only the own page's calls reached the program: one list, one job.
  EXPECT_EQ(listed, 1);
  // Only the own page's single print job, with data [65], reached the handler; the impostor's [66]
  // and its 20 calls with [67] did not.
  EXPECT_EQ(printed, std::vector<std::string>{R"({"printer":"Caja","data":[65]})"});
}

// On /set/ it first reports the cookie and storage it found, then sets both. On /get/ it only
// reports, so the first report shows what an earlier run left behind.
const char* storage_page = R"(<!doctype html><html><head><meta charset="utf-8"><title>store</title>
</head><body><script>
(async function () {
  const z = window.__ZENTROVA__;
  const before = { cookie: document.cookie, stored: localStorage.getItem('caja') };
  if (location.pathname === '/set/') {
    document.cookie = 'session=abc123; Path=/; Max-Age=3600; Secure; SameSite=Lax';
    localStorage.setItem('caja', 'abierta');
  }
  await z.invoke('report', before);
})();
</script></body></html>)";

// The vendor's cookies and site storage outlive the shell: a second shell with the same
// identifier finds them.
TEST(Engine, BrowsingDataPersistsAcrossRuns) {
  testing::TlsServer server({{"/set/", storage_page}, {"/get/", storage_page}});
  ASSERT_TRUE(server.ok());
  std::vector<json> reports;
  // Two runs in a row, each with a new manager, the same identifier and its own table. The first
  // run sets the data and the second reads it.
  for (const char* path : {"/set/", "/get/"}) {
    ResolvedCommandTable table;
    table.allowed_commands["report"] = {entry(server.origin() + "/*", "main")};
    EngineRun run;
    run.build(std::move(table), {window("main", "blank.html")});
    ASSERT_TRUE(run.manager);
    // path is captured by reference, which holds because the run finishes within the same pass of
    // the loop.
    run.on_setup = [&] {
      WebKitWebView* view = only_web_view();
      ASSERT_NE(view, nullptr);
      GTlsCertificate* cert =
          g_tls_certificate_new_from_pem(server.certificate_pem().c_str(), -1, nullptr);
      ASSERT_NE(cert, nullptr);
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), cert,
                                                        "127.0.0.1");
      g_object_unref(cert);
      webkit_web_view_load_uri(view, (server.origin() + path).c_str());
    };
    EXPECT_EQ(run.run(), 0);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.reports.size(), 1u);
    reports.push_back(run.reports[0]);
  }
  // The first run starts in the fresh folder made by main, so nothing is found.
  EXPECT_EQ(reports[0]["cookie"], "");
  EXPECT_EQ(reports[0]["stored"], nullptr);
  // Only the name and value of the cookie are visible to document.cookie; its attributes are not.
  EXPECT_EQ(reports[1]["cookie"], "session=abc123");
  EXPECT_EQ(reports[1]["stored"], "abierta");
  // Kept in the folder named after the identifier.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data_home, nullptr);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_home) / "com.zentrova.shelltest" /
                                      "cookies.sqlite"));
}

}  // namespace
}  // namespace shell::detail

// Sets up the display check and a private data folder, then runs every test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The engine tests open real windows, so without an X display they end at once with status 1.
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "the shell's engine tests need an X display (DISPLAY is not set)\n");
    return 1;
  }
  // Browsing data of the test runs stays in a folder of their own.
  char folder[] = "/tmp/zentrova-shell-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so folder then holds the created path.
  if (mkdtemp(folder) == nullptr) return 1;
  // Set before any test runs, so each run's browsing data lands in the fresh folder and the first
  // storage run finds it empty.
  setenv("XDG_DATA_HOME", folder, 1);
  const int status = RUN_ALL_TESTS();
  // Removed after all tests have run, whatever their result; the status of the tests is returned
  // unchanged.
  std::filesystem::remove_all(folder);
  return status;
}
