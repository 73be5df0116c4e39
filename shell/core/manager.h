#pragma once
// The built shell's heart: owns the context, the backend, the windows and the built-in groups;
// receives every page call from the backend and carries it through key check, origin decision,
// gate and dispatch; applies the exit rules.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/channel.h"
#include "core/data_channel.h"
#include "core/events.h"
#include "core/resources.h"
#include "shell/assets.h"
#include "shell/builder.h"
#include "shell/command.h"
#include "shell/context.h"

namespace shell::detail {

class Manager;

// One built-in command group: its name, its page script and its commands.
class Group {
 public:
  explicit Group(Manager& manager) : manager_(manager) {}
  virtual ~Group() = default;
  virtual std::string_view name() const = 0;
  // Added to every page after the context's page scripts; empty for none.
  virtual std::string page_script() const { return {}; }
  virtual base::Result<void> init() { return {}; }
  // Handles one call of the bare command name; false when the group has no such command.
  virtual bool handle(std::string_view command, CommandCall& call) = 0;

 protected:
  Manager& manager_;
};

struct ManagerOptions {
  CommandHandler handler;
  std::string channel_key;
  std::string channel_script;
};

// The three records of shared state.
struct Environment {
  std::vector<std::string> args;
  std::optional<std::string> executable;
};
struct AccessScopes {};  // no scope is ever granted

class Manager final : public BackendHost {
 public:
  Manager(ApplicationContext context, ManagerOptions options);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Build.
  void set_backend(std::unique_ptr<Backend> backend);
  Backend& backend() { return *backend_; }
  void set_runtime_available(bool available) { runtime_available_ = available; }
  bool runtime_available() const override { return runtime_available_; }
  void register_group(std::unique_ptr<Group> group);
  base::Result<void> init_groups();
  void store_shared_state(Environment environment);

  // Run: posts the ready event and runs the loop; returns the decided exit code once the exit
  // event and the clean-up are done. A fatal error raised in the loop is rethrown here.
  int run(App& app, SetupHook setup, RunCallback callback);

  // What the backend reports (core/backend.h).
  void window_created(std::unique_ptr<NativeWindow> window) override;
  void window_joined(NativeWindow& window) override;
  void window_abandoned(NativeWindow& window, NeverJoined why = NeverJoined::failed) override;
  void window_destroyed(NativeWindow& window) override;
  void channel_message(NativeWindow& window, std::string_view page_address,
                       std::string_view message) override;
  void menu_command(NativeWindow& window, std::uint32_t command) override;
  AssetResponse asset_request(std::string_view path) override;

  // For the groups.
  const ApplicationContext& context() const { return context_; }
  const std::string& channel_key() const { return channel_key_; }
  std::vector<NativeWindow*> windows() const override;
  NativeWindow* find_window(std::string_view label) const override;
  NativeWindow* find_window(std::uint64_t id) const;
  std::optional<std::uint64_t> window_id(const NativeWindow& window) const;
  EventBus& events() { return events_; }
  // The menu group's receiver of Manager::menu_command.
  void set_menu_handler(std::function<void(NativeWindow&, std::uint32_t)> handler) {
    menu_handler_ = std::move(handler);
  }
  DataChannelQueue& data_channel() { return data_channel_; }
  ResourceTable& resources() { return resources_; }
  // Delivers an event to the pages' listeners: all of them, or those of web views labelled
  // `target`. `payload_json` is JSON text.
  void emit(std::string_view event, std::string_view payload_json,
            std::optional<std::string_view> target = std::nullopt) override;
  // The web-view data folder for the configured identifier (or the definition's own folder).
  base::Result<std::string> data_directory(const WindowDefinition& definition) const;
  base::Result<WebviewSpec> make_spec(const WindowDefinition& definition) const;

 private:
  // A window the backend made. Only joined ones are seen by the groups and the pages' calls.
  struct WindowEntry {
    std::uint64_t id = 0;  // given when it joins; 0 before
    std::unique_ptr<NativeWindow> window;
    bool joined() const { return id != 0; }
  };

  template <class F>
  void guarded(F&& body) noexcept;
  void ready(App& app);
  void dispatch(NativeWindow& window, std::uint64_t window_id, std::string_view page_address,
                Envelope call);
  void reject_direct(std::uint64_t window_id, std::uint32_t error_id, std::string_view message);
  void check_exit();
  // Takes the window out of the list; empty when it is not there.
  std::unique_ptr<NativeWindow> take_window(NativeWindow& window);

  ApplicationContext context_;
  CommandHandler handler_;
  std::string channel_key_;
  std::string channel_script_;
  std::unique_ptr<Backend> backend_;
  std::vector<AssetOrigin> asset_origins_;  // the backend's, asked once
  bool runtime_available_ = true;
  std::vector<std::unique_ptr<Group>> groups_;
  std::vector<WindowEntry> windows_;  // joined and not yet joined, in the order they were made
  std::uint64_t next_window_id_ = 1;
  EventBus events_;
  std::function<void(NativeWindow&, std::uint32_t)> menu_handler_;
  Environment environment_;
  AccessScopes scopes_;
  DataChannelQueue data_channel_;
  // After the backend: released before it goes, as native resources need it.
  ResourceTable resources_;

  // Run state.
  App* app_ = nullptr;
  SetupHook setup_;
  RunCallback callback_;
  bool setup_done_ = false;
  bool had_window_ = false;  // a window was made: losing the last one ends the loop
  // Every window made so far failed before it joined: a process left so ends with a failure.
  bool only_failures_ = true;
  std::optional<int> exit_code_;
  std::exception_ptr fatal_;
};

// The running application as the setup hook and the life-cycle callback see it.
class ManagerApp : public App {
 public:
  explicit ManagerApp(Manager& manager) : manager_(manager) {}
  const ApplicationContext& context() const override { return manager_.context(); }
  const std::string& channel_key() const override { return manager_.channel_key(); }

 private:
  Manager& manager_;
};

// The manager with its backend, groups, shared state and data channel.
// Main thread only (a fatal error otherwise).
base::Result<std::unique_ptr<Manager>> build_manager(ApplicationContext context,
                                                     ManagerOptions options);

}  // namespace shell::detail
