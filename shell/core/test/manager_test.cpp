// The road of a page call through the shell (key, origin, gate, dispatch, answer), the built-in
// groups' answers and the run and exit rules, with a backend of the test's own.

#include "core/manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/groups.h"
#include "core/os.h"
#include "core/page_scripts.h"
#include "runtime/runtime.h"
#include "shell/builtin_commands.h"
#include "shell_fixture.h"
#include "z85/z85.h"

namespace shell::detail {

// Window whose queries return fixed values, so the built-in groups' answers in BuiltinGroupsAnswer
// can be compared with exact JSON. Each script the shell evaluates is appended to `scripts`, in
// order. The two toggles change fields that the tests read back.
class FakeWindow : public NativeWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::string title() const override { return "Zentrova"; }
  // `maximized` starts true, so builtin:window/is_maximized resolves "true" in GateOutcomes, and
  // internal_toggle_maximize turns it false in BuiltinGroupsAnswer.
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  // The tests expect builtin:window/scale_factor to resolve to 1.5, and inner_size and
  // webview_size to resolve to {"height":1050,"width":1920}.
  double scale_factor() const override { return 1.5; }
  Size inner_size() const override { return {1920, 1050}; }
  Size outer_size() const override { return {1920, 1080}; }
  Point inner_position() const override { return {0, 30}; }
  // The tests expect outer_position and webview_position to resolve to {"x":0,"y":0}.
  Point outer_position() const override { return {0, 0}; }
  void toggle_maximize() override { maximized = !maximized; }
  void toggle_devtools() override { ++devtools_toggles; }
  void close() override {}
  // Callback resolutions, rejections, event deliveries and data-channel parts all reach the page
  // through here, so `scripts` holds them in the order the shell sent them.
  void eval(std::string_view script) override { scripts.emplace_back(script); }
  // With answers_messages false the shell gets nullptr and answers through eval. Otherwise each
  // call hands out a new Answer that writes into this window's `scripts`, so message answers and
  // evaluated scripts stay interleaved in one list.
  std::shared_ptr<CallAnswer> take_call_answer() override {
    if (!answers_messages) return nullptr;
    return std::make_shared<Answer>(scripts);
  }

  // An answer to the message itself, recorded among the scripts in the order it came.
  struct Answer : CallAnswer {
    // Holds a reference to the window's `scripts`, so an Answer must not be used after its window
    // is gone.
    explicit Answer(std::vector<std::string>& to) : to(to) {}
    // Writes "answer <id> <json>". For example, a resolve with callback 11 and value ["Caja"] is
    // recorded as `answer 11 ["Caja"]`, and a refusal through error id 22 is recorded as `answer
    // 22 "..."`.
    void settle(std::uint32_t id, std::string_view json) override {
      to.push_back("answer " + std::to_string(id) + " " + std::string(json));
    }
    std::vector<std::string>& to;
  };

  bool answers_messages = false;  // as a web view that can answer a channel message
  bool maximized = true;
  int devtools_toggles = 0;
  std::vector<std::string> scripts;

 private:
  std::string label_;
};

// Backend that runs on the test's own thread, with a plain FIFO queue of posted tasks.
// create_window records the spec and hands the window to the host. It then joins the window at
// once, keeps it held for the test to settle, or posts its abandonment. `last` lets the fixture
// reach the instance that the manager made through Backend::create.
class FakeBackend : public Backend {
 public:
  // Each construction overwrites `last`, so after every make() the fixture picks up the backend
  // belonging to the newest manager.
  explicit FakeBackend(BackendHost& host) : host_(host) { last = this; }
  bool on_main_thread() const override { return true; }
  bool runtime_available() override { return true; }
  std::vector<AssetOrigin> asset_origins() const override {
    return {{"http", "zentrova.localhost"}, {"https", "zentrova.localhost"}};
  }
  // The spec is recorded before any failure check, so `specs` counts attempts. On failure the
  // window is never handed to the host, and the error text shows up in the setup panic, "Failed to
  // setup app: no room for a window".
  base::Result<void> create_window(const WebviewSpec& spec) override {
    specs.push_back(spec);
    if (fail_creation) return base::Error{"no room for a window"};
    auto window = std::make_unique<FakeWindow>(spec.label);
    FakeWindow& made = *window;
    // Ownership moves to the host here. The raw pointers kept in `windows` and `on_its_way` rely
    // on the host keeping the window alive until it is destroyed or abandoned.
    host_.window_created(std::move(window));
    // A held window is neither joined nor abandoned here. The test later calls window_joined or
    // window_abandoned on it itself.
    if (held.count(spec.label)) {
      on_its_way.push_back(&made);
      return {};
    }
    // The abandonment is posted rather than done at once, so it happens inside run(), after the
    // ready event and the setup hook. When both flags are set, closed_by_user wins over failed.
    if (abandon_creation || close_before_ready) {
      post([this, &made] {
        host_.window_abandoned(made, close_before_ready ? BackendHost::NeverJoined::closed_by_user
                                                        : BackendHost::NeverJoined::failed);
      });
      return {};
    }
    // Only joined windows go into `windows`, so open() and the Run tests index this list for
    // windows that the shell can answer.
    windows.push_back(&made);
    host_.window_joined(made);
    return {};
  }
  // Drains tasks in FIFO order, including tasks posted by a running task. It stops on quit() or
  // when the queue is empty, so a prevented exit still ends the loop once nothing is left. An
  // exception thrown by a task leaves run() and skips the tasks still queued.
  void run() override {
    while (!quit_ && !tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  // The flag is checked before the next task, so the task that asked to quit finishes and the rest
  // stay queued.
  void quit() override { quit_ = true; }
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  // Two monitors side by side. The right one starts at x 1920, so the point (2000, 10) resolves to
  // "right" and (-5, 10) lies on neither and resolves to null.
  std::vector<MonitorInfo> monitors() const override {
    return {{"left", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0},
            {"right", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 2.0}};
  }

  static inline FakeBackend* last = nullptr;
  std::deque<std::function<void()>> tasks;
  std::vector<WebviewSpec> specs;
  std::vector<FakeWindow*> windows;
  bool fail_creation = false;
  bool abandon_creation = false;
  bool close_before_ready = false;
  std::set<std::string> held;            // labels whose web view does not come until the test says
  std::vector<FakeWindow*> on_its_way;  // made and held, in order

 private:
  BackendHost& host_;
  bool quit_ = false;
};

// Defining the factory here means build_manager inside this test binary gets a FakeBackend
// attached to its host.
std::unique_ptr<Backend> Backend::create(BackendHost& host) {
  return std::make_unique<FakeBackend>(host);
}

namespace {

// Twenty characters, the same length the Builder test expects of a drawn key. The wrong-key cases
// differ from it in the case of the last character, in length, or by being empty.
constexpr const char* key = "0123456789abcdefghij";
constexpr const char* vendor_page = "https://vendor.example/caja/1?x#y";

// Fixture that builds a manager on FakeBackend and sends keyed channel messages as a page would.
// It reads back the scripts each message caused.
struct Shell : ::testing::Test {
  void make(std::vector<std::string> granted, std::vector<WindowDefinition> windows = {},
            bool own_manifest = true) {
    // With no definitions given, one window "main" at the vendor origin is used.
    if (windows.empty())
      windows.push_back(testing::window_definition("main", "https://vendor.example/"));
    // The handler option forwards to the member `handler` at call time, so a test may swap
    // `handler` between calls after make().
    auto built = build_manager(
        testing::context(testing::checker(granted, {"https://vendor.example/*"}, own_manifest),
                         std::move(windows), std::vector<std::string_view>{"/*page*/"}),
        ManagerOptions{[this](CommandCall call) { return handler(std::move(call)); }, key,
                       "/*channel*/"});
    ASSERT_TRUE(built.ok()) << built.error().message;
    manager = std::move(built).value();
    // build_manager created the backend, so `last` now points at this manager's backend.
    backend = FakeBackend::last;
  }

  // Makes the configured windows (what the ready event does) without running a loop.
  FakeWindow& open() {
    // Every configured definition is created here, whatever its create flag, unlike run(), which
    // creates only those marked for creation.
    for (const WindowDefinition& d : manager->context().config.app.windows) {
      EXPECT_TRUE(backend->create_window(manager->make_spec(d).value()).ok());
    }
    // Returns the first joined window. Held windows are not in `windows`.
    return *backend->windows.front();
  }

  // Sends one keyed call and gives the scripts it caused.
  std::vector<std::string> call(FakeWindow& window, std::string cmd, std::string payload = "{}",
                                std::string address = vendor_page, std::string with_key = key) {
    // Clearing first makes the returned list exactly what this message caused. An answer given
    // later by a kept handle is appended to window.scripts after the return.
    window.scripts.clear();
    // The callback id is 11 and the error id is 22. The payload text is spliced in unquoted, so a
    // test can close the payload object and add sibling fields, as the imprimir_raw test does with
    // dataBytes.
    const std::string text = "{\"cmd\":" + json_string(cmd) +
                             ",\"callback\":11,\"error\":22,\"key\":" + json_string(with_key) +
                             ",\"payload\":" + payload + "}";
    manager->channel_message(window, address, text);
    return window.scripts;
  }

  // The scripts the page receives when callback 11 resolves with the given JSON, or when error 22
  // gets the message as a JSON string.
  static std::string resolved(std::string_view json) { return callback_script(11, json); }
  static std::string rejected(std::string_view message) {
    return callback_script(22, json_string(message));
  }

  // Returning false means the command name is not known, which the shell reports as "Command
  // <name> not found".
  std::function<bool(CommandCall)> handler = [](CommandCall) { return false; };
  std::unique_ptr<Manager> manager;
  FakeBackend* backend = nullptr;
};

// Checks the whole route for a granted program command. The first resolve reaches the page; the
// second resolve and the reject that follow are dropped, so exactly one script comes back.
TEST_F(Shell, GrantedProgramCallReachesTheHandlerAndIsAnsweredOnce) {
  make({"impresoras"});
  FakeWindow& window = open();
  int calls = 0;
  // The handler sees the payload text as sent, spaces included, and one grant entry that matched.
  handler = [&](CommandCall c) {
    ++calls;
    EXPECT_EQ(c.command, "impresoras");
    EXPECT_EQ(c.payload.json, R"({"a": [1, 2]})");
    EXPECT_EQ(c.webview.label, "main");
    EXPECT_EQ(c.webview.window_label, "main");
    EXPECT_EQ(c.granted_by.size(), 1u);
    c.reply.resolve(R"(["Caja 1"])");
    c.reply.resolve(R"(["again"])");
    c.reply.reject_message("and again");
    return true;
  };
  EXPECT_EQ(call(window, "impresoras", R"({"a": [1, 2]})"),
            std::vector<std::string>{resolved(R"(["Caja 1"])")});
  EXPECT_EQ(calls, 1);
  // From the own origin the one local entry grants it.
  handler = [&](CommandCall c) {
    EXPECT_EQ(c.granted_by.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(c.granted_by[0].origin));
    c.reply.resolve("null");
    return true;
  };
  EXPECT_EQ(call(window, "impresoras", "{}", "http://zentrova.localhost/index.html"),
            std::vector<std::string>{resolved("null")});
  // The same host on a port the backend does not serve is not the own origin.
  handler = [&](CommandCall) {
    ADD_FAILURE() << "reached the handler";
    return false;
  };
  // For both ports the gate refuses and the handler, which would record a failure, is not reached.
  for (const char* elsewhere : {"http://zentrova.localhost:18777/", "https://zentrova.localhost:8443/"})
    EXPECT_EQ(call(window, "impresoras", "{}", elsewhere),
              std::vector<std::string>{rejected("Command impresoras not allowed by ACL")})
        << elsewhere;
}

// The payload stays in the message until the gate has let the call through; what the handler
// gets is the whole of it, bytes sent beside the text included.
TEST_F(Shell, AGrantedCallGetsItsPayloadWholeFromTheMessage) {
  // The handler should get the payload's JSON object and, separately, the dataBytes sibling field
  // decoded to the bytes {1, 2}.
  make({"imprimir_raw"});
  FakeWindow& window = open();
  int calls = 0;
  handler = [&](CommandCall c) {
    ++calls;
    EXPECT_EQ(c.payload.kind, Payload::Kind::json);
    EXPECT_EQ(c.payload.json, R"({"printer": "p"})");
    EXPECT_EQ(c.payload.data_bytes, (std::vector<std::uint8_t>{1, 2}));
    c.reply.resolve("null");
    return true;
  };
  // `{"printer": "p"}` ends the payload, and `"dataBytes":"AQI="` becomes a field of the message
  // itself, beside payload.
  EXPECT_EQ(call(window, "imprimir_raw", R"({"printer": "p"},"dataBytes":"AQI=")"),
            std::vector<std::string>{resolved("null")});
  EXPECT_EQ(calls, 1);
}

// Covers three cases. A handler returning false gives "not found". Returning true without
// answering gives "ended without an answer" once the handle goes out of scope. A handle kept past
// the call answers later.
TEST_F(Shell, UnansweredCallsAreRejectedByTheShell) {
  make({"impresoras"});
  FakeWindow& window = open();
  handler = [](CommandCall) { return false; };
  EXPECT_EQ(call(window, "impresoras"),
            std::vector<std::string>{rejected("Command impresoras not found")});
  handler = [](CommandCall) { return true; };
  EXPECT_EQ(call(window, "impresoras"),
            std::vector<std::string>{rejected("Command impresoras ended without an answer")});
  // A handle the handler keeps answers later, once; dropped unanswered, the shell answers.
  std::vector<ReplyHandle> kept;
  handler = [&](CommandCall c) {
    kept.push_back(std::move(c.reply));
    return true;
  };
  // Two calls, two kept handles, and nothing sent at dispatch time.
  EXPECT_TRUE(call(window, "impresoras").empty());
  EXPECT_TRUE(call(window, "impresoras").empty());
  // Only the first resolve of kept[0] reaches the page; the second is ignored.
  kept[0].resolve("1");
  kept[0].resolve("2");
  EXPECT_EQ(window.scripts, std::vector<std::string>{resolved("1")});
  window.scripts.clear();
  // Destroying both handles adds only one rejection, because kept[0] has already answered and
  // kept[1] has not.
  kept.clear();
  EXPECT_EQ(window.scripts,
            std::vector<std::string>{rejected("Command impresoras ended without an answer")});
  // Not knowing the name wins over a handle kept unanswered.
  handler = [&](CommandCall c) {
    kept.push_back(std::move(c.reply));
    return false;
  };
  EXPECT_EQ(call(window, "impresoras"),
            std::vector<std::string>{rejected("Command impresoras not found")});
  window.scripts.clear();
  kept[0].resolve("3");
  kept.clear();
  EXPECT_TRUE(window.scripts.empty());
  // An answer that is not JSON never reaches the page as script.
  handler = [](CommandCall c) {
    c.reply.resolve("1);alert(2");
    return true;
  };
  EXPECT_EQ(
      call(window, "impresoras"),
      std::vector<std::string>{rejected("Command impresoras answered with text that is not JSON")});
}

// A message with a wrong key gets no script at all, not even a rejection, and never reaches the
// handler. A malformed message with the right key is answered only when its error id can be read.
TEST_F(Shell, KeyDecidesWhetherAnythingIsAnswered) {
  make({"impresoras"});
  FakeWindow& window = open();
  bool reached = false;
  handler = [&](CommandCall c) {
    reached = true;
    c.reply.resolve("null");
    return true;
  };
  // The wrong keys are: the last character in a different case, one character short, empty, and a
  // single character.
  for (const char* wrong : {"0123456789abcdefghiJ", "0123456789abcdefghi", "", "x"}) {
    EXPECT_TRUE(call(window, "impresoras", "{}", vendor_page, wrong).empty()) << wrong;
  }
  EXPECT_FALSE(reached);
  // Malformed: answered only when the right key and the error id could be read.
  const std::string k = std::string("\"key\":\"") + key + "\"";
  const auto send = [&](const std::string& text) {
    window.scripts.clear();
    manager->channel_message(window, vendor_page, text);
    return window.scripts;
  };
  // The key is right and the error id is readable, but cmd is a number. The reason goes to error
  // 22, even though the fields come in a different order than call() uses.
  EXPECT_EQ(
      send("{" + k + ",\"error\":22,\"callback\":11,\"cmd\":7,\"payload\":{}}"),
      std::vector<std::string>{rejected("invalid channel message: field `cmd` must be a string")});
  // The cases below get silence: the same fault with a wrong key, a right key with no error id, no
  // key at all, and text that is not JSON.
  EXPECT_TRUE(
      send("{\"key\":\"nope\",\"error\":22,\"callback\":11,\"cmd\":7,\"payload\":{}}").empty());
  EXPECT_TRUE(send("{" + k + ",\"callback\":11,\"cmd\":7,\"payload\":{}}").empty());
  EXPECT_TRUE(send("{\"error\":22,\"callback\":11,\"cmd\":\"impresoras\",\"payload\":{}}").empty());
  EXPECT_TRUE(send("not json at all").empty());
  EXPECT_FALSE(reached);
}

// All outcomes here come from the gate or the built-in groups; the program handler is not reached.
// The grants include built-in names that do not exist, to show that a granted but unknown name
// gets a "not found" text, not an ACL refusal.
TEST_F(Shell, GateOutcomes) {
  make({"impresoras", "builtin:window/is_maximized", "builtin:tray/new",
        "builtin:window/no_such_command", "builtin:nogroup"});
  FakeWindow& window = open();
  bool reached = false;
  handler = [&](CommandCall c) {
    reached = true;
    c.reply.resolve("null");
    return true;
  };
  struct Case {
    const char* command;
    const char* address;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"impresoras", "https://other.example/", rejected("Command impresoras not allowed by ACL")},
      {"impresoras", "http://vendor.example/", rejected("Command impresoras not allowed by ACL")},
      {"impresoras", "https://vendor.example:8443/",
       rejected("Command impresoras not allowed by ACL")},
      {"impresoras", "", rejected("Command impresoras not allowed by ACL")},
      {"Impresoras", "http://zentrova.localhost/",
       rejected("Command Impresoras not allowed by ACL")},
      {"impresoras ", vendor_page, rejected("Command impresoras  not allowed by ACL")},
      {"imprimir_raw", "http://zentrova.localhost/",
       rejected("Command imprimir_raw not allowed by ACL")},
      {"builtin:window/set_title", vendor_page,
       rejected("Command builtin:window/set_title not allowed by ACL")},
      {"builtin:log/log", vendor_page, rejected("Command builtin:log/log not allowed by ACL")},
      {"builtin:window/is_maximized", vendor_page, resolved("true")},
      {"builtin:window/is_maximized", "http://127.0.0.1/",
       rejected("Command builtin:window/is_maximized not allowed by ACL")},
      {"builtin:tray/new", vendor_page, rejected("plugin tray not found")},
      {"builtin:window/no_such_command", vendor_page,
       rejected("Command no_such_command not found")},
      {"builtin:nogroup", vendor_page, rejected("plugin nogroup not found")},
      // The data channel's fetch passes the gate without being granted.
      {"builtin:channel/fetch", "https://other.example/",
       rejected("invalid args `id` for command `builtin:channel/fetch`: command "
                "builtin:channel/fetch missing required key id")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(window, c.command, "{}", c.address), std::vector<std::string>{c.answer})
        << c.command << " from " << c.address;
  }
  EXPECT_FALSE(reached);
}

// The first test grants the same command to a window labelled "main". Here the only window is
// labelled "Main" and the call is refused.
TEST_F(Shell, WindowLabelMustMatch) {
  make({"impresoras"}, {testing::window_definition("Main", "https://vendor.example/")});
  FakeWindow& window = open();
  EXPECT_EQ(call(window, "impresoras"),
            std::vector<std::string>{rejected("Command impresoras not allowed by ACL")});
}

// Without a manifest of its own, the program's commands from its own origin skip the table;
// built-in ones never do.
TEST_F(Shell, OwnManifestFlagDecidesLocalProgramCalls) {
  // With own_manifest false and no grants, a program command from the local origin reaches the
  // handler with an empty granted_by. The same command from the vendor page is refused, and so is
  // a built-in from the local origin.
  make({}, {}, /*own_manifest=*/false);
  FakeWindow& window = open();
  handler = [](CommandCall c) {
    EXPECT_TRUE(c.granted_by.empty());
    c.reply.resolve("\"ok\"");
    return true;
  };
  EXPECT_EQ(call(window, "anything", "{}", "http://zentrova.localhost/"),
            std::vector<std::string>{resolved("\"ok\"")});
  EXPECT_EQ(call(window, "anything", "{}", vendor_page),
            std::vector<std::string>{rejected("Command anything not allowed by ACL")});
  EXPECT_EQ(call(window, "builtin:app/name", "{}", "http://zentrova.localhost/"),
            std::vector<std::string>{rejected("Command builtin:app/name not allowed by ACL")});
}

// Each command of a group, prefixed with the group name through builtin::full_name, so a test can
// grant a whole group.
std::vector<std::string> full_names(const builtin::Group& group) {
  std::vector<std::string> names;
  for (std::string_view c : group.commands) names.push_back(builtin::full_name(group.name, c));
  return names;
}

// Grants every command of every built-in group and checks one answer per case. Most values trace
// back to FakeWindow and FakeBackend. The "not available in this shell" texts show commands that
// exist but are refused by the group itself.
TEST_F(Shell, BuiltinGroupsAnswer) {
  std::vector<std::string> granted;
  for (const builtin::Group& g : builtin::groups) {
    for (std::string& n : full_names(g)) granted.push_back(std::move(n));
  }
  make(granted);
  FakeWindow& window = open();
  struct Case {
    const char* command;
    const char* payload;
    std::string answer;
  };
  // The cases run in order on one manager. menu/new resolves rid 1 because it is the first
  // resource this manager hands out. path/join is checked against the platform's own separator.
  const std::vector<Case> cases = {
      {"builtin:app/version", "{}", resolved("\"1.0.3\"")},
      {"builtin:app/name", "{}", resolved("\"Zentrova\"")},
      {"builtin:app/identifier", "{}", resolved("\"com.zentrova.test\"")},
      {"builtin:app/shell_version", "{}", resolved("\"" + std::string(shell_version()) + "\"")},
      {"builtin:app/packaging_type", "{}", resolved("null")},
      {"builtin:app/supports_multiple_windows", "{}", resolved("true")},
      {"builtin:app/register_listener", R"({"event":"back","handler":3})", resolved("null")},
      {"builtin:app/hide_app", "{}",
       rejected("app command hide_app is not available in this shell")},
      {"builtin:window/all_windows", "{}", resolved(R"(["main"])")},
      {"builtin:window/title", "{}", resolved("\"Zentrova\"")},
      {"builtin:window/title", R"({"label":"other"})", rejected("window other not found")},
      {"builtin:window/title", R"({"label":5})",
       rejected("invalid args `label` for command `builtin:window/title`: invalid type: "
                "integer `5`, expected a string")},
      {"builtin:window/scale_factor", "{}", resolved("1.5")},
      {"builtin:window/inner_size", "{}", resolved(R"({"height":1050,"width":1920})")},
      {"builtin:window/outer_position", "{}", resolved(R"({"x":0,"y":0})")},
      {"builtin:window/is_minimized", "{}", resolved("false")},
      {"builtin:window/theme", "{}", resolved("\"light\"")},
      {"builtin:window/current_monitor", "{}", resolved("null")},
      {"builtin:window/monitor_from_point", R"({"x":2000,"y":10})",
       resolved(R"({"name":"right","position":{"x":1920,"y":0},"scaleFactor":2.0,)"
                R"("size":{"height":1440,"width":2560},"workArea":{"position":{"x":1920,"y":0},)"
                R"("size":{"height":1400,"width":2560}}})")},
      {"builtin:window/monitor_from_point", R"({"x":-5,"y":10})", resolved("null")},
      {"builtin:window/cursor_position", "{}", resolved(R"({"x":0,"y":0})")},
      {"builtin:window/activity_name", "{}", resolved("null")},
      {"builtin:window/close", "{}",
       rejected("window command close is not available in this shell")},
      {"builtin:webview/all_webviews", "{}",
       resolved(R"([{"label":"main","windowLabel":"main"}])")},
      {"builtin:webview/webview_size", "{}", resolved(R"({"height":1050,"width":1920})")},
      {"builtin:webview/webview_position", "{}", resolved(R"({"x":0,"y":0})")},
      {"builtin:webview/print", "{}",
       rejected("webview command print is not available in this shell")},
      {"builtin:resources/close", R"({"rid":4})", rejected("resource id 4 is invalid")},
      {"builtin:resources/close", R"({"rid":-4})",
       rejected("invalid args `rid` for command `builtin:resources/close`: invalid value: "
                "integer `-4`, expected u32")},
      {"builtin:image/new", "{}",
       rejected("invalid args `width` for command `builtin:image/new`: command "
                "builtin:image/new missing required key width")},
      {"builtin:menu/popup", "{}",
       rejected("invalid args `rid` for command `builtin:menu/popup`: command "
                "builtin:menu/popup missing required key rid")},
      {"builtin:menu/new", R"({"kind":"separator","id":"line"})",
       resolved(R"({"id":"line","kind":"separator","rid":1})")},
      {"builtin:path/join", R"({"paths":["a","b"]})",
       resolved(json_string(std::string("a") + os::separator() + "b"))},
      {"builtin:path/join", R"({"paths":["a",1]})",
       rejected(
           "invalid args `paths` for command `builtin:path/join`: expected an array of strings")},
      {"builtin:path/basename", R"({"path":"a/b.txt","ext":".txt"})", resolved("\"b\"")},
      {"builtin:path/known_directory", R"({"directory":"nowhere"})",
       rejected("unknown directory nowhere")},
      {"builtin:event/listen", R"({"event":"bad name!","handler":1})",
       rejected("invalid args `event` for command `builtin:event/listen`: event names may hold "
                "only letters, digits, '-', '/', ':' and '_'")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(window, c.command, c.payload), std::vector<std::string>{c.answer})
        << c.command << " " << c.payload;
  }
  // The internal toggles act on the window.
  EXPECT_EQ(call(window, "builtin:window/internal_toggle_maximize"),
            std::vector<std::string>{resolved("null")});
  EXPECT_FALSE(window.maximized);
  EXPECT_EQ(call(window, "builtin:webview/internal_toggle_devtools"),
            std::vector<std::string>{resolved("null")});
  EXPECT_EQ(window.devtools_toggles, 1);
  // A bytes payload has no named arguments: the key asked for is reported against it.
  window.scripts.clear();
  // This message carries "bytes" in place of "payload". A command that reads the named argument
  // `path` rejects with a text naming that key and the bytes payload.
  manager->channel_message(
      window, vendor_page,
      std::string(R"({"cmd":"builtin:path/normalize","callback":11,"error":22,)") + R"("key":")" +
          key + R"(","bytes":"AAE="})");
  EXPECT_EQ(window.scripts, std::vector<std::string>{rejected(
                                "invalid args `path` for command `builtin:path/normalize`: command "
                                "builtin:path/normalize expected a value for key path but the IPC "
                                "call used a bytes payload")});
}

// Records its own end.
struct Held : Resource {
  // kind() returns this name.
  static constexpr std::string_view kind_name = "a test resource";
  explicit Held(int& ends) : ends_(ends) {}
  // Counts its own destruction in the caller's integer, so a test can see when the resource
  // registry lets it go. That integer must outlive every Held.
  ~Held() override { ++ends_; }
  std::string_view kind() const override { return kind_name; }
  int& ends_;
};

// Two resources are registered under the window's id. Closing one through the channel ends it, and
// closing the same id again is "invalid". Destroying the window then ends the other one, and its
// id no longer resolves for that owner.
TEST_F(Shell, ResourcesCloseThroughTheChannelAndGoWithTheirWindow) {
  make({"builtin:resources/close"});
  FakeWindow& window = open();
  // value() assumes that open() has already made the window known to the manager.
  const std::uint64_t owner = manager->window_id(window).value();
  int ends = 0;
  const ResourceId closed = manager->resources().add(owner, std::make_shared<Held>(ends));
  const ResourceId kept = manager->resources().add(owner, std::make_shared<Held>(ends));
  const std::string close = "builtin:resources/close";
  const std::string closed_rid = "{\"rid\":" + std::to_string(closed) + "}";
  EXPECT_EQ(call(window, close, closed_rid), std::vector<std::string>{resolved("null")});
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(
      call(window, close, closed_rid),
      std::vector<std::string>{rejected("resource id " + std::to_string(closed) + " is invalid")});
  manager->window_destroyed(window);
  EXPECT_EQ(ends, 2);
  EXPECT_FALSE(manager->resources().get<Held>(kept, owner).ok());
}

// The text a part script carries.
std::string part_text(const std::string& script) {
  // Takes the text between the first comma after ".receivePart(" and the last two characters of
  // the script, and parses it as a JSON string. For a script of the form `x.receivePart(7,"ab");`
  // that text is `"ab"`, which gives ab.
  const std::size_t start = script.find(".receivePart(");
  const std::size_t comma = script.find(',', start);
  EXPECT_NE(start, std::string::npos) << script.substr(0, 200);
  return nlohmann::json::parse(script.substr(comma + 1, script.size() - comma - 3))
      .get<std::string>();
}

// An answer beyond one message waits in the data channel; only its web view fetches it, once,
// and receives it in parts that put the same JSON text together again.
TEST_F(Shell, LargeAnswersGoThroughTheDataChannel) {
  // Two windows from the same origin, so the side window may call fetch but does not own the
  // entry.
  make({"impresoras"}, {testing::window_definition("main", "https://vendor.example/"),
                        testing::window_definition("side", "https://vendor.example/")});
  open();
  FakeWindow& main = *backend->windows[0];
  FakeWindow& side = *backend->windows[1];
  // Multi-byte characters astride every part boundary, and escapes.
  std::string text;
  while (text.size() < 3 * data_channel_threshold) text += "a\"\u00f1€\n";
  const std::string answer = json_string(text);
  bool ok = true;
  handler = [&](CommandCall c) {
    ok ? c.reply.resolve(answer) : c.reply.reject(answer);
    return true;
  };
  const std::string fetch = std::string(builtin::fetch_command);
  // Runs once with the handler resolving and once with it rejecting. The same text travels both
  // times; only the fetch's final value differs.
  for (bool resolve : {true, false}) {
    ok = resolve;
    auto queued = call(main, "impresoras");
    ASSERT_EQ(queued.size(), 1u);
    // Earlier fetches emptied the channel, so its first entry is the one this call queued.
    const std::uint32_t id = manager->data_channel().entries.begin()->first;
    // Instead of the answer, the page gets a script that names both callback ids and the entry id
    // to fetch.
    EXPECT_EQ(queued[0], queued_answer_script(11, 22, id));
    const std::string id_args = "{\"id\":" + std::to_string(id) + "}";
    const std::string nothing =
        rejected("data channel " + std::to_string(id) + " has nothing to fetch");

    // The other window is told there is nothing to fetch, the same text as for an id that was
    // already fetched.
    EXPECT_EQ(call(side, fetch, id_args), std::vector<std::string>{nothing});
    auto scripts = call(main, fetch, id_args);
    // The test expects at least three parts for a text of three thresholds, plus one closing
    // script.
    ASSERT_GE(scripts.size(), 4u);
    // The fetch resolves with true when the handler resolved and false when it rejected.
    EXPECT_EQ(scripts.back(), resolved(resolve ? "true" : "false"));
    std::string joined;
    for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
      // Each part script stays within the threshold plus 200 characters of wrapping.
      EXPECT_LE(scripts[i].size(), data_channel_threshold + 200);
      joined += part_text(scripts[i]);
    }
    EXPECT_EQ(joined, answer);
    // A second fetch of the same id finds nothing, because the entry went with the first fetch.
    EXPECT_EQ(call(main, fetch, id_args), std::vector<std::string>{nothing});
  }

  // A window that goes takes its unfetched answers with it.
  call(main, "impresoras");
  EXPECT_EQ(manager->data_channel().entries.size(), 1u);
  manager->window_destroyed(main);
  EXPECT_TRUE(manager->data_channel().entries.empty());
}

// A web view that can answer the message itself gets each call's outcome that way, whenever the
// handler gives it; the data channel's answers, the fetch's included, stay scripts.
TEST_F(Shell, AnswersGoBackAsTheMessagesAnswerWhereTheWebViewHasOne) {
  make({"impresoras", "imprimir_raw"});
  FakeWindow& window = open();
  window.answers_messages = true;
  std::optional<ReplyHandle> kept;
  handler = [&](CommandCall c) {
    if (c.command == "impresoras") {
      // A string of threshold 'x' characters gains two quotes as JSON, so it is longer than the
      // threshold and goes through the data channel. The "{}" payload gets a short answer instead.
      c.reply.resolve(c.payload.json == "{}" ? R"(["Caja"])"
                                             : json_string(std::string(data_channel_threshold, 'x')));
    } else {
      kept = std::move(c.reply);
    }
    return true;
  };
  // The resolve and the ACL refusal both come back as the message's own answer, using ids 11 and
  // 22.
  EXPECT_EQ(call(window, "impresoras"), std::vector<std::string>{R"(answer 11 ["Caja"])"});
  EXPECT_EQ(call(window, "secret"),
            std::vector<std::string>{"answer 22 \"Command secret not allowed by ACL\""});
  // Answered after the dispatch: still the message's own answer.
  EXPECT_TRUE(call(window, "imprimir_raw").empty());
  kept->reject_message("sin papel");
  EXPECT_EQ(window.scripts, std::vector<std::string>{"answer 22 \"sin papel\""});
  // A malformed keyed call is rejected as before.
  window.scripts.clear();
  // This message has no cmd. It is still rejected by a script, which starts with the internals
  // object, not through an Answer.
  manager->channel_message(window, vendor_page,
                           std::string("{\"key\":\"") + key + "\",\"error\":22,\"callback\":11}");
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_EQ(window.scripts[0].rfind("window.__ZENTROVA_INTERNALS__", 0), 0u) << window.scripts[0];

  // The large answer is queued as before, and the queued notice stays a script.
  auto queued = call(window, "impresoras", R"({"large":true})");
  ASSERT_EQ(queued.size(), 1u);
  const std::uint32_t id = manager->data_channel().entries.begin()->first;
  EXPECT_EQ(queued[0], queued_answer_script(11, 22, id));
  auto scripts =
      call(window, std::string(builtin::fetch_command), "{\"id\":" + std::to_string(id) + "}");
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_EQ(scripts.back(), resolved("true"));
  // None of the fetch's scripts, parts or closing resolution, comes back as an "answer ".
  for (const std::string& script : scripts) EXPECT_NE(script.rfind("answer ", 0), 0u) << script;
}

TEST_F(Shell, EventsReachTheListenersOfTheirTarget) {
  // Grants only the event group. Its position among builtin::groups is assumed, as the trailing
  // comment notes.
  std::vector<std::string> granted = full_names(builtin::groups[1]);  // event
  make(granted, {testing::window_definition("main", "https://vendor.example/"),
                 testing::window_definition("second", "https://vendor.example/")});
  open();
  FakeWindow& main = *backend->windows[0];
  FakeWindow& second = *backend->windows[1];
  // The second window's label is not granted; listen from main only.
  EXPECT_EQ(call(main, "builtin:event/listen", R"({"event":"sale:done","handler":900})"),
            std::vector<std::string>{resolved("1")});
  EXPECT_EQ(call(main, "builtin:event/listen", R"({"event":"other","handler":901})"),
            std::vector<std::string>{resolved("2")});
  second.scripts.clear();
  // The emit first delivers to handler 900 as a callback carrying event, id and payload, then
  // resolves the emit itself. The second window has no listeners and gets nothing.
  EXPECT_EQ(call(main, "builtin:event/emit", R"({"event":"sale:done","payload":{"n":1}})"),
            (std::vector<std::string>{
                callback_script(900, R"({"event":"sale:done","id":1,"payload":{"n":1}})"),
                resolved("null")}));
  EXPECT_TRUE(second.scripts.empty());
  // The only window named by the target has no listeners, so just the resolution comes back.
  EXPECT_EQ(call(main, "builtin:event/emit_to",
                 R"({"target":"second","event":"sale:done","payload":null})"),
            std::vector<std::string>{resolved("null")});
  // An object target naming the main web view reaches handler 901. The payload left out arrives as
  // null.
  EXPECT_EQ(
      call(main, "builtin:event/emit_to",
           R"({"target":{"kind":"Webview","label":"main"},"event":"other"})"),
      (std::vector<std::string>{callback_script(901, R"({"event":"other","id":2,"payload":null})"),
                                resolved("null")}));
  // After unlisten removes id 1, emitting sale:done delivers nothing. One listener, "other", stays
  // registered until main is destroyed.
  EXPECT_EQ(call(main, "builtin:event/unlisten", R"({"event":"sale:done","eventId":1})"),
            std::vector<std::string>{resolved("null")});
  EXPECT_EQ(call(main, "builtin:event/emit", R"({"event":"sale:done"})"),
            std::vector<std::string>{resolved("null")});
  EXPECT_EQ(manager->events().size(), 1u);
  manager->window_destroyed(main);
  EXPECT_EQ(manager->events().size(), 0u);
}

// The spec holds five scripts: the channel script, then the page scripts, then one script from
// each group that has one. It also holds the start URL, the label, and a data folder ending in the
// separator and the app identifier.
TEST_F(Shell, SpecCarriesScriptsInOrderAndTheDataFolder) {
  make({});
  auto spec = manager->make_spec(manager->context().config.app.windows[0]);
  ASSERT_TRUE(spec.ok());
  ASSERT_EQ(spec->page_scripts.size(), 5u);
  EXPECT_EQ(spec->page_scripts[0], "/*channel*/");
  EXPECT_EQ(spec->page_scripts[1], "/*page*/");
  // Then the groups' scripts in registration order: path, event, window.
  EXPECT_NE(spec->page_scripts[2].find("__ZENTROVA_PATH_INTERNALS__"), std::string::npos);
  EXPECT_EQ(spec->page_scripts[3], js::event_listeners);
  EXPECT_EQ(spec->page_scripts[4], js::drag_region);
  EXPECT_EQ(spec->start_url, "https://vendor.example/");
  EXPECT_EQ(spec->label, "main");
  const std::string folder = spec->data_directory;
  EXPECT_EQ(folder.substr(folder.size() - std::string("com.zentrova.test").size() - 1),
            std::string(1, os::separator()) + "com.zentrova.test");
}

// --- run and exit ------------------------------------------------------------------------------

struct Run : Shell {
  std::vector<RunEventKind> events;
  bool prevent = false;
  RunCallback callback = [this](App&, RunEvent& e) {
    events.push_back(e.kind);
    if (e.kind == RunEventKind::exit_requested) e.prevent_exit = prevent;
  };
};

TEST_F(Run, ReadyMakesTheWindowsThenCallsTheSetupHookAndTheLastCloseExits) {
  // A definition with create false is not made by run(), so only "main" counts as a window.
  auto unmade = testing::window_definition("later", "https://vendor.example/");
  unmade.create = false;
  make({}, {testing::window_definition("main", "https://vendor.example/"), unmade});
  ManagerApp app(*manager);
  int hook_calls = 0;
  // The hook runs after the windows are made and before the first life-cycle event. It posts the
  // destruction of the last window, which yields exit_requested and then exit, and run() returns
  // 0.
  SetupHook hook = [&](App& a) -> base::Result<void> {
    ++hook_calls;
    EXPECT_EQ(&a, &app);
    EXPECT_EQ(backend->specs.size(), 1u);  // windows first, only those marked for creation
    EXPECT_TRUE(events.empty());           // before the life-cycle callback
    backend->post([this] { manager->window_destroyed(*backend->windows[0]); });
    return {};
  };
  EXPECT_EQ(manager->run(app, hook, callback), 0);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(events, (std::vector<RunEventKind>{RunEventKind::ready, RunEventKind::exit_requested,
                                               RunEventKind::exit}));
}

// The exit is prevented, so the loop goes on and the later task runs. The fake loop then ends for
// lack of tasks, and exit is still reported.
TEST_F(Run, PreventedExitKeepsTheLoopGoing) {
  make({});
  ManagerApp app(*manager);
  prevent = true;
  bool after = false;
  SetupHook hook = [&](App&) -> base::Result<void> {
    backend->post([this] { manager->window_destroyed(*backend->windows[0]); });
    backend->post([&] { after = true; });
    return {};
  };
  EXPECT_EQ(manager->run(app, hook, callback), 0);  // the fake loop ends when it has no tasks
  EXPECT_TRUE(after);
  EXPECT_EQ(events, (std::vector<RunEventKind>{RunEventKind::ready, RunEventKind::exit_requested,
                                               RunEventKind::exit}));
}

// Without any window that ever joined, the end is not a success.
TEST_F(Run, AbandonedLastWindowEndsTheProcess) {
  // Creation is abandoned as failed, after the hook. With no window having joined, run() returns
  // 1.
  make({});
  backend->abandon_creation = true;
  ManagerApp app(*manager);
  int hook_calls = 0;
  EXPECT_EQ(manager->run(
                app,
                [&](App&) -> base::Result<void> {
                  ++hook_calls;
                  return {};
                },
                callback),
            1);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(events, (std::vector<RunEventKind>{RunEventKind::ready, RunEventKind::exit_requested,
                                               RunEventKind::exit}));
}

// What a page was handed is released at the clean-up, for the windows still open.
TEST_F(Run, CleanUpReleasesTheResourcesOfTheWindowsLeft) {
  // No window is closed here. The posted check shows the resource still alive while the loop runs;
  // once run() returns it has been released and the registry is empty.
  make({});
  ManagerApp app(*manager);
  prevent = true;
  int ends = 0;
  SetupHook hook = [&](App&) -> base::Result<void> {
    const std::uint64_t owner = manager->window_id(*backend->windows[0]).value();
    manager->resources().add(owner, std::make_shared<Held>(ends));
    backend->post([&] { EXPECT_EQ(ends, 0); });
    return {};
  };
  EXPECT_EQ(manager->run(app, hook, callback), 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(manager->resources().size(), 0u);
}

// The user's close ends the process with success even when the web view had not come yet.
TEST_F(Run, LastWindowClosedByTheUserBeforeItsWebViewCameEndsWithZero) {
  make({});
  backend->close_before_ready = true;
  ManagerApp app(*manager);
  // A null hook is accepted. The only window was closed by the user before it joined, and the
  // process ends with 0.
  EXPECT_EQ(manager->run(app, nullptr, callback), 0);
  EXPECT_EQ(events, (std::vector<RunEventKind>{RunEventKind::ready, RunEventKind::exit_requested,
                                               RunEventKind::exit}));
}

// A window whose web view has not come is the shell's, but no page call of it is answered and the
// groups do not see it; while it is on its way, losing every other window does not end the loop,
// and how it ends decides the exit code.
TEST_F(Run, AWindowOnItsWayKeepsTheLoopAndDecidesTheEnd) {
  struct Case {
    const char* name;
    bool main_joins;  // false: main is on its way too and fails
    BackendHost::NeverJoined second_ends;
    int code;
  };
  // Case one: main joined and was destroyed, and second failed, giving 0 because one window
  // joined. Case two: both failed, giving 1. Case three: main failed and the user closed second,
  // giving 0.
  const Case cases[] = {
      {"one joined, the other failed", true, BackendHost::NeverJoined::failed, 0},
      {"both failed", false, BackendHost::NeverJoined::failed, 1},
      {"one failed, the user closed the other", false, BackendHost::NeverJoined::closed_by_user,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    make({"impresoras"}, {testing::window_definition("main", "https://vendor.example/"),
                          testing::window_definition("second", "https://vendor.example/")});
    // Set after make(), which has just replaced the backend, so the held labels apply to this
    // case's run.
    backend->held = {"second"};
    if (!c.main_joins) backend->held.insert("main");
    handler = [](CommandCall call) {
      call.reply.resolve("null");
      return true;
    };
    ManagerApp app(*manager);
    std::vector<std::size_t> seen;
    SetupHook hook = [&](App&) -> base::Result<void> {
      // Main is defined first, so second is the last window made and held.
      FakeWindow& second = *backend->on_its_way.back();
      // A held window cannot be found by label. A call from it gets no script at all.
      EXPECT_EQ(manager->find_window("second"), nullptr);
      EXPECT_TRUE(call(second, "impresoras").empty());
      backend->post([&] {
        if (c.main_joins) {
          manager->window_destroyed(*backend->windows.at(0));
        } else {
          manager->window_abandoned(*backend->on_its_way.front());
        }
      });
      backend->post([&] {
        // Records the event count after main has gone. One event, ready, shows that no exit was
        // asked for while second was still on its way.
        seen.push_back(events.size());  // no exit asked for while "second" is on its way
        manager->window_abandoned(second, c.second_ends);
      });
      return {};
    };
    EXPECT_EQ(manager->run(app, hook, callback), c.code);
    EXPECT_EQ(seen, std::vector<std::size_t>{1});  // only the ready event
    EXPECT_EQ(events, (std::vector<RunEventKind>{RunEventKind::ready,
                                                 RunEventKind::exit_requested,
                                                 RunEventKind::exit}));
  }
}

// A window whose web view comes late joins then: from there it is seen and answered.
TEST_F(Run, AWindowThatJoinsLateIsSeenAndAnsweredFromThen) {
  // Main is held at first, so the shell lists no windows when the hook runs. After window_joined
  // it is found by label and answered. Its destruction then ends the run with 0.
  make({"impresoras"});
  backend->held = {"main"};
  handler = [](CommandCall call) {
    call.reply.resolve("null");
    return true;
  };
  ManagerApp app(*manager);
  SetupHook hook = [&](App&) -> base::Result<void> {
    FakeWindow& main = *backend->on_its_way.front();
    EXPECT_TRUE(manager->windows().empty());
    backend->post([&] {
      manager->window_joined(main);
      EXPECT_EQ(manager->find_window("main"), &main);
      EXPECT_EQ(call(main, "impresoras"), std::vector<std::string>{resolved("null")});
      manager->window_destroyed(main);
    });
    return {};
  };
  EXPECT_EQ(manager->run(app, hook, callback), 0);
}

// Runs the manager and returns the text of a runtime::Panic that escapes run(), or "no fatal
// error" when run() returns. The exit code is discarded.
std::string fatal_message(Manager& manager, App& app, SetupHook hook, RunCallback callback) {
  try {
    manager.run(app, std::move(hook), std::move(callback));
  } catch (const runtime::Panic& p) {
    return p.what();
  }
  return "no fatal error";
}

// A failing hook and a failing window creation both panic with "Failed to setup app: " followed by
// the error. When creation fails the hook is not called, because windows are made before it.
TEST_F(Run, SetupFailuresAreFatal) {
  make({});
  ManagerApp app(*manager);
  EXPECT_EQ(
      fatal_message(
          *manager, app, [](App&) -> base::Result<void> { return base::Error{"boom"}; }, callback),
      "Failed to setup app: boom");

  make({});
  backend->fail_creation = true;
  ManagerApp app2(*manager);
  bool hook_called = false;
  EXPECT_EQ(fatal_message(
                *manager, app2,
                [&](App&) -> base::Result<void> {
                  hook_called = true;
                  return {};
                },
                callback),
            "Failed to setup app: no room for a window");
  EXPECT_FALSE(hook_called);
}

// The handler's panic is thrown inside the posted call and leaves run(). The task posted after it
// does not run, and only the ready event was reported.
TEST_F(Run, FatalErrorInAHandlerStopsTheLoopAfterThatMessage) {
  make({"impresoras"});
  ManagerApp app(*manager);
  handler = [](CommandCall) -> bool { runtime::panic("the printer caught fire"); };
  bool later_task_ran = false;
  SetupHook hook = [&](App&) -> base::Result<void> {
    backend->post([this] { call(*backend->windows[0], "impresoras"); });
    backend->post([&] { later_task_ran = true; });
    return {};
  };
  EXPECT_EQ(fatal_message(*manager, app, hook, callback), "the printer caught fire");
  EXPECT_FALSE(later_task_ran);
  EXPECT_EQ(events, std::vector<RunEventKind>{RunEventKind::ready});
}

// Keys from with_defaults are 20 characters of Z85 that decode to 16 bytes, and two builders draw
// different keys. The channel script gets the key, the OS name and the fetch command in place of
// its three placeholders, with none left over.
TEST(Builder, DefaultsDrawAFreshKeyAndFillTheChannelScript) {
  Builder a = Builder::with_defaults();
  Builder b = Builder::with_defaults();
  EXPECT_EQ(a.channel_key().size(), 20u);
  EXPECT_NE(a.channel_key(), b.channel_key());
  auto bytes = z85::decode(a.channel_key());
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 16u);
  const std::string script = channel_script(a.channel_key(), os::name(), builtin::fetch_command);
  EXPECT_NE(script.find("var key = " + json_string(a.channel_key()) + ";"), std::string::npos);
  EXPECT_NE(script.find("var osName = " + json_string(os::name()) + ";"), std::string::npos);
  EXPECT_NE(script.find("var fetchCommand = \"builtin:channel/fetch\";"), std::string::npos);
  for (const char* placeholder :
       {"__ZENTROVA_CHANNEL_KEY__", "__ZENTROVA_OS_NAME__", "__ZENTROVA_FETCH_COMMAND__"}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
  // A builder with an empty checker and no windows still builds.
  auto shell = std::move(a).build(testing::context(testing::checker({}, {}), {}));
  EXPECT_TRUE(shell.ok());
}

// Building from another thread is refused with this message. The try catches a panic as well as an
// error result, so both ways of refusing give the same check.
TEST(Build, RefusedOffTheMainThread) {
  std::string message;
  std::thread other([&] {
    try {
      auto built = build_manager(testing::context(testing::checker({}, {}), {}),
                                 ManagerOptions{{}, key, ""});
      message = built.ok() ? "built" : built.error().message;
    } catch (const runtime::Panic& p) {
      message = p.what();
    }
  });
  other.join();
  EXPECT_EQ(message, "the event loop must be created on the main thread");
}

}  // namespace
}  // namespace shell::detail
