/*
 * Runs the shell's event loop and routes everything the backend reports through one Manager.
 * Windows are kept in windows_ in creation order and get an id only when they join, which makes
 * them visible to lookups, events and page calls. Each callback from the backend, and the posted
 * ready step, runs inside guarded: an escaping exception is stored as the fatal error, the backend
 * is told to quit, and run rethrows it after the loop returns. A page message passes the channel
 * key check, the origin decision and the gate before a group or the application's handler sees it.
 * Answers go back through the send function kept in the reply state. check_exit decides the exit
 * code once setup is done and the last window is gone.
 */
#include "core/manager.h"

#include <algorithm>
#include <utility>

#include "core/gate.h"
#include "core/origin.h"
#include "core/os.h"
#include "core/reply.h"
#include "runtime/runtime.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

#ifdef NDEBUG
// The devtools default in make_spec when a window definition leaves it unset.
constexpr bool debug_build = false;
#else
constexpr bool debug_build = true;
#endif

std::string plugin_not_found_message(std::string_view group) {
  return "plugin " + std::string(group) + " not found";
}

}  // namespace

// backend_ stays null until set_backend; run, ready and check_exit dereference it, so set_backend
// must come before run.
Manager::Manager(ApplicationContext context, ManagerOptions options)
    : context_(std::move(context)),
      handler_(std::move(options.handler)),
      channel_key_(std::move(options.channel_key)),
      channel_script_(std::move(options.channel_script)) {}

Manager::~Manager() = default;

// The origins are read once here; make_spec and dispatch use this copy, so later changes in the
// backend are not seen.
void Manager::set_backend(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  asset_origins_ = backend_->asset_origins();
}

void Manager::register_group(std::unique_ptr<Group> group) { groups_.push_back(std::move(group)); }

// Stops at the first group whose init fails and returns that error; the groups registered after it
// are left uninitialised.
base::Result<void> Manager::init_groups() {
  for (const auto& group : groups_) {
    auto done = group->init();
    if (!done.ok()) return done;
  }
  return {};
}

// Scopes and the data channel are reset along with the environment, so anything stored in them
// before is dropped.
void Manager::store_shared_state(Environment environment) {
  environment_ = std::move(environment);
  scopes_ = {};
  data_channel_ = {};
}

// Once a fatal error is stored, every later body is skipped, so no callback runs after the loop
// has started to fail. The std::exception and unknown cases go through runtime::panic and keep
// whatever it raises.
template <class F>
void Manager::guarded(F&& body) noexcept {
  if (fatal_) return;
  try {
    body();
  } catch (const runtime::Panic&) {
    fatal_ = std::current_exception();
  } catch (const std::exception& e) {
    // Anything else that escapes a handler is as fatal; it gets the same report.
    try {
      runtime::panic(std::string("unexpected error in the shell's event loop: ") + e.what());
    } catch (...) {
      fatal_ = std::current_exception();
    }
  } catch (...) {
    try {
      runtime::panic("unexpected error in the shell's event loop");
    } catch (...) {
      fatal_ = std::current_exception();
    }
  }
  // Quitting lets backend_->run return in run, which then rethrows fatal_.
  if (fatal_ && backend_) backend_->quit();
}

int Manager::run(App& app, SetupHook setup, RunCallback callback) {
  app_ = &app;
  setup_ = std::move(setup);
  callback_ = std::move(callback);
  // ready is posted rather than called, so that it runs inside the loop once backend_->run has
  // started, and under guarded like every backend callback.
  backend_->post([this] { guarded([this] { ready(*app_); }); });
  backend_->run();
  // A fatal run rethrows before the exit event and the clean-up, so neither happens.
  if (fatal_) std::rethrow_exception(fatal_);

  // exit_code_ is set only by check_exit; a loop that ended any other way reports 0.
  const int code = exit_code_.value_or(0);
  RunEvent exit{RunEventKind::exit, code};
  if (callback_) callback_(*app_, exit);
  // Clean-up: what the groups handed out, for the application and the windows left.
  data_channel_.entries.clear();
  resources_.clear();
  events_ = EventBus{};
  return code;
}

void Manager::ready(App& app) {
  // Set first, so that check_exit's rule applies to windows lost from here on, including any lost
  // while the hook runs.
  setup_done_ = true;
  // Only definitions with create set are built; a failure to make a spec or a window panics, and
  // guarded turns that into run's fatal error.
  for (const WindowDefinition& definition : context_.config.app.windows) {
    if (!definition.create) continue;
    auto spec = make_spec(definition);
    if (!spec.ok()) runtime::panic("Failed to setup app: " + spec.error().message);
    auto made = backend_->create_window(*spec);
    if (!made.ok()) runtime::panic("Failed to setup app: " + made.error().message);
  }
  context_.assets.setup();
  // The hook is moved out and setup_ cleared before the call, so it runs at most once.
  SetupHook hook = std::move(setup_);
  setup_ = nullptr;
  if (hook) {
    auto done = hook(app);
    if (!done.ok()) runtime::panic("Failed to setup app: " + done.error().message);
  }
  RunEvent event{RunEventKind::ready};
  if (callback_) callback_(app, event);
  // Covers windows that all failed or closed during setup. With no window ever made, had_window_
  // stays false and the loop keeps running.
  check_exit();
}

void Manager::check_exit() {
  // Example: setup done and one window made that failed before joining: only_failures_ stays true,
  // so the code is 1; had the user closed it, the code would be 0. Once exit_code_ is set, later
  // calls return here.
  if (!setup_done_ || exit_code_ || !had_window_ || !windows_.empty()) return;
  // A process whose windows never came (every one failed) does not report success; the user's own
  // close does.
  const int code = only_failures_ ? 1 : 0;
  RunEvent event{RunEventKind::exit_requested, code};
  if (callback_) callback_(*app_, event);
  // The callback can set prevent_exit to keep the process; exit_code_ stays empty, so the next
  // lost window asks again.
  if (event.prevent_exit) return;
  exit_code_ = code;
  backend_->quit();
}

// Only a joined window has an id, so only then are its listeners, resources and queued channel
// answers released by that id.
std::unique_ptr<NativeWindow> Manager::take_window(NativeWindow& window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const WindowEntry& e) { return e.window.get() == &window; });
  if (it == windows_.end()) return nullptr;
  // Moved out before the erase, so the window outlives its entry; the caller destroys it at the
  // end of its own scope.
  std::unique_ptr<NativeWindow> taken = std::move(it->window);
  if (it->joined()) {
    events_.remove_window(it->id);
    resources_.release_window(it->id);
    data_channel_.release_window(it->id);
  }
  windows_.erase(it);
  return taken;
}

void Manager::window_created(std::unique_ptr<NativeWindow> window) {
  guarded([&] {
    had_window_ = true;
    // Added with id 0: until window_joined, windows(), find_window and page calls do not see it.
    windows_.push_back({0, std::move(window)});
  });
}

// Ids count up from 1 and are not reused, so 0 can mean "not joined"; a window that has already
// joined keeps its id.
void Manager::window_joined(NativeWindow& window) {
  guarded([&] {
    for (WindowEntry& e : windows_) {
      if (e.window.get() != &window || e.joined()) continue;
      e.id = next_window_id_++;
      only_failures_ = false;
    }
  });
}

void Manager::window_abandoned(NativeWindow& window, NeverJoined why) {
  guarded([&] {
    // A window that is no longer in the list is ignored, so a repeated report changes nothing.
    const std::unique_ptr<NativeWindow> gone = take_window(window);
    if (!gone) return;
    // A page that never joined because the user closed it counts as a user close, not a failure,
    // for the exit code.
    if (why == NeverJoined::closed_by_user) only_failures_ = false;
    check_exit();
  });
}

void Manager::window_destroyed(NativeWindow& window) {
  guarded([&] {
    const std::unique_ptr<NativeWindow> gone = take_window(window);
    if (!gone) return;
    only_failures_ = false;
    check_exit();
  });
}

std::vector<NativeWindow*> Manager::windows() const {
  std::vector<NativeWindow*> out;
  for (const WindowEntry& e : windows_) {
    if (e.joined()) out.push_back(e.window.get());
  }
  return out;
}

NativeWindow* Manager::find_window(std::string_view label) const {
  for (const WindowEntry& e : windows_) {
    if (e.joined() && e.window->label() == label) return e.window.get();
  }
  return nullptr;
}

NativeWindow* Manager::find_window(std::uint64_t id) const {
  for (const WindowEntry& e : windows_) {
    if (e.joined() && e.id == id) return e.window.get();
  }
  return nullptr;
}

std::optional<std::uint64_t> Manager::window_id(const NativeWindow& window) const {
  for (const WindowEntry& e : windows_) {
    if (e.joined() && e.window.get() == &window) return e.id;
  }
  return std::nullopt;
}

void Manager::channel_message(NativeWindow& window, std::string_view page_address,
                              std::string_view message) {
  guarded([&] {
    const auto id = window_id(window);
    // Messages from a window that has not joined, or has gone, are dropped unanswered.
    if (!id) return;
    // The payload is copied out of the message only once the gate lets the call through.
    auto parsed = parse_envelope(message, PayloadText::view);
    if (auto* bad = std::get_if<MalformedCall>(&parsed)) {
      // Without the right key nothing is answered, not even that the call was malformed.
      if (!bad->key || !equal_constant_time(*bad->key, channel_key_)) return;
      // A malformed call with the right key is answered only when it carried an error callback id.
      if (bad->error) reject_direct(*id, *bad->error, bad->message);
      return;
    }
    Envelope& call = std::get<Envelope>(parsed);
    if (!equal_constant_time(call.key, channel_key_)) return;
    dispatch(window, *id, page_address, std::move(call));
  });
}

void Manager::reject_direct(std::uint64_t window_id, std::uint32_t error_id,
                            std::string_view message) {
  // Looked up again by id, so a window that has gone gets nothing.
  if (NativeWindow* target = find_window(window_id)) {
    target->eval(callback_script(error_id, json_string(message)));
  }
}

void Manager::dispatch(NativeWindow& window, std::uint64_t window_id, std::string_view page_address,
                       Envelope call) {
  // The gate gets the window's label as both window and web view, plus the origin decided from the
  // page's address against the backend's asset origins.
  const std::optional<CallOrigin> origin = decide_origin(page_address, asset_origins_);
  GateResult decision =
      gate(context_.permissions, call.cmd, window.label(), window.label(), origin);
  // The decision's views point into call.cmd, which moves into the CommandCall below.
  const std::string group_name(decision.group);
  const std::string bare_command(decision.command);

  auto state = std::make_shared<ReplyHandle::State>();
  state->command = call.cmd;
  // The fetch's answer keeps to the scripts that carry its parts, so that it never overtakes them.
  std::shared_ptr<CallAnswer> direct =
      call.cmd != builtin::fetch_command ? window.take_call_answer() : nullptr;
  // The closure captures the window's id, not the pointer, and looks the window up for each
  // answer, so an answer after the window closed is dropped. Text that is not JSON turns the
  // answer into a failure with a message.
  state->send = [this, window_id, webview = window.label(), callback = call.callback,
                 error = call.error, command = call.cmd,
                 direct = std::move(direct)](bool ok, std::string json) {
    if (!is_json(json)) {
      ok = false;
      json = json_string("Command " + command + " answered with text that is not JSON");
    }
    NativeWindow* target = find_window(window_id);
    if (target == nullptr) return;
    // The fetch carries its answer in parts of its own, so it never waits in the channel.
    if (json.size() > data_channel_threshold && command != builtin::fetch_command) {
      auto queued = data_channel_.add(window_id, webview, ok, std::move(json));
      if (queued.ok()) {
        target->eval(queued_answer_script(callback, error, *queued));
      } else {
        target->eval(callback_script(error, json_string(queued.error().message)));
      }
      return;
    }
    // With a pending call answer from the window, that answer is settled with the chosen callback
    // id; otherwise a script is run in the window.
    if (direct)
      direct->settle(ok ? callback : error, json);
    else
      target->eval(callback_script(ok ? callback : error, json));
  };
  // Refusals and unknown groups fail the call at once, marking it answered and dispatched before
  // sending.
  const auto answer_now = [&](std::string message) {
    state->answered = true;
    state->dispatch_done = true;
    state->send(false, json_string(message));
  };

  if (decision.route == GateResult::Route::refused) {
    answer_now(std::move(decision.message));
    return;
  }

  Group* group = nullptr;
  if (decision.route == GateResult::Route::group) {
    // No break: if two groups share a name, the one registered last handles the call.
    for (const auto& g : groups_) {
      if (g->name() == group_name) group = g.get();
    }
    if (group == nullptr) {
      answer_now(plugin_not_found_message(group_name));
      return;
    }
  }

  // The payload text is copied only now, after the gate let the call through.
  if (call.payload_text) call.payload.json = std::string(*call.payload_text);
  // Copied before call.cmd moves into the CommandCall, for finish_dispatch when no group handled
  // the call.
  const std::string name = call.cmd;
  bool known = false;
  {
    CommandCall command_call{std::move(call.cmd),
                             std::move(call.payload),
                             {},
                             WebviewRef{window.label(), window.label()},
                             std::move(decision.granted_by),
                             ReplyHandle(state)};
    // A group gets the bare command; otherwise the application's handler gets the full call. With
    // neither, known stays false.
    if (group != nullptr) {
      known = group->handle(bare_command, command_call);
    } else if (handler_) {
      known = handler_(std::move(command_call));
    }
    // The call, and with it a handle the handler did not keep, ends here.
  }
  finish_dispatch(*state, known, group != nullptr ? std::string_view(bare_command) : name);
}

void Manager::emit(std::string_view event, std::string_view payload_json,
                   std::optional<std::string_view> target) {
  // Example: event "saved", listener id 3, payload {"a":1} gives
  // {"event":"saved","id":3,"payload":{"a":1}}, passed to that listener's handler. Listeners whose
  // window has gone are skipped.
  for (const EventBus::Listener& listener : events_.reached(event, target)) {
    NativeWindow* window = find_window(listener.window_id);
    if (window == nullptr) continue;
    std::string value = "{\"event\":" + json_string(event) +
                        ",\"id\":" + std::to_string(listener.id) + ",\"payload\":";
    value += payload_json;
    value += '}';
    window->eval(callback_script(listener.handler, value));
  }
}

base::Result<std::string> Manager::data_directory(const WindowDefinition& definition) const {
  // The definition's own folder wins. Otherwise the user's local data folder, a separator and the
  // configured identifier, as in base + "/" + "app.notes".
  if (definition.data_directory) return *definition.data_directory;
  auto base = os::base_directory(os::BaseDirectory::local_data);
  if (!base)
    return base::Error{"no folder for the web view's data: the user's data folder is unknown"};
  return *base + os::separator() + context_.config.identifier;
}

base::Result<WebviewSpec> Manager::make_spec(const WindowDefinition& definition) const {
  WebviewSpec spec;
  spec.definition = &definition;
  spec.label = definition.label;
  // App addresses are built on the first asset origin; external and custom-protocol windows need
  // their own address.
  switch (definition.url.kind) {
    case WebviewUrl::Kind::app:
      if (asset_origins_.empty()) return base::Error{"the web view serves no embedded assets"};
      spec.start_url = asset_url(asset_origins_.front(), definition.url.path);
      break;
    case WebviewUrl::Kind::external:
    case WebviewUrl::Kind::custom_protocol:
      if (!definition.url.url) return base::Error{"window " + definition.label + " has no address"};
      spec.start_url = definition.url.url->href();
      break;
  }
  // Script order: the channel script first, then the context's scripts, then each group's
  // non-empty script in registration order.
  spec.page_scripts.push_back(channel_script_);
  if (context_.page_scripts) {
    for (std::string_view script : *context_.page_scripts) spec.page_scripts.emplace_back(script);
  }
  for (const auto& group : groups_) {
    std::string script = group->page_script();
    if (!script.empty()) spec.page_scripts.push_back(std::move(script));
  }
  auto folder = data_directory(definition);
  if (!folder.ok()) return folder.error();
  spec.data_directory = std::move(folder).value();
  spec.icon = context_.default_window_icon;
  spec.devtools = definition.devtools.value_or(debug_build);
  return spec;
}

void Manager::menu_command(NativeWindow& window, std::uint32_t command) {
  guarded([&] {
    // Menu commands from a window that has not joined, or when no menu handler is set, are
    // dropped.
    if (menu_handler_ && window_id(window)) menu_handler_(window, command);
  });
}

AssetResponse Manager::asset_request(std::string_view path) {
  // Starts as a 500 with empty fields, so a fatal error in serve_asset, or one stored earlier that
  // skips the body, answers 500.
  AssetResponse response{500, {}, {}};
  guarded([&] { response = serve_asset(context_.assets, path); });
  return response;
}

}  // namespace shell::detail
