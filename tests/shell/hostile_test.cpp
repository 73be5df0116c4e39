// A hostile page through the real engine: a storm of calls of every kind, messages that bypass
// the page script, a 50 MB payload and calls left in flight by a page that navigates away. The
// page compares every outcome with what it must be; the test checks what the page saw, that
// the shell still answers after it, and that the process's memory comes back to its level.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "assets_generated.h"
#include "core/manager.h"
#include "core/page_scripts.h"
#include "core/test/shell_fixture.h"
#include "lib/dispatcher.h"
#include "shell/scripts.h"
#include "spooler/recording_spooler.h"

namespace shell::detail {
namespace {

using nlohmann::json;

constexpr const char* key = "hostile-page-test-key";

// Resident memory of this process (the shell's side of the engine), in bytes.
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

struct HostileRun {
  std::unique_ptr<Manager> manager;
  std::vector<json> reports;
  std::map<std::string, long long> resident;
  std::map<std::string, long long> handled;  // calls the handler saw, by command
  bool timed_out = false;

  bool handle(CommandCall call) {
    const std::string command = call.command;
    ++handled[command];
    if (command == "impresoras" || command == "imprimir_raw") {
      spooler::RecordingSpooler spooler;
      spooler.printers = {{"Caja"}, {"Cocina"}};
      spooler.keep_bytes = false;
      return zentrova::dispatch_command(std::move(call), spooler);
    }
    if (command == "echo") {
      call.reply.resolve(call.payload.json);
    } else if (command == "size") {
      call.reply.resolve(std::to_string(call.payload.json.size()));
    } else if (command == "channel_key") {
      call.reply.resolve(json_string(key));
    } else if (command == "measure") {
      resident[json::parse(call.payload.json).get<std::string>()] = resident_bytes();
      call.reply.resolve("null");
    } else if (command == "report") {
      reports.push_back(json::parse(call.payload.json));
      call.reply.resolve("null");
      if (reports.size() == 2) close_all();
    } else {
      return false;
    }
    return true;
  }

  void close_all() {
    manager->backend().post([this] {
      for (NativeWindow* w : manager->windows()) w->close();
    });
  }

  int run(unsigned limit_seconds) {
    ResolvedCommandTable table;
    for (const char* c : {"echo", "size", "channel_key", "measure", "report", "impresoras",
                          "imprimir_raw", "nope"}) {
      table.allowed_commands[c] = {testing::local_entry()};
    }
    table.has_app_manifest = true;
    ApplicationContext context = testing::context(
        PermissionChecker({}, std::move(table)),
        {testing::window_definition("main", WebviewUrl{WebviewUrl::Kind::app, std::nullopt,
                                                       "index.html"})},
        std::vector<std::string_view>{interface_script()});
    context.assets = EmbeddedAssets(zentrova_embedded_assets());
    auto built = build_manager(
        std::move(context),
        ManagerOptions{[this](CommandCall call) { return handle(std::move(call)); }, key,
                       channel_script(key, "linux", "builtin:channel/fetch")});
    EXPECT_TRUE(built.ok()) << built.error().message;
    if (!built.ok()) return -1;
    manager = std::move(built).value();
    ManagerApp app(*manager);
    const guint limit = g_timeout_add_seconds(
        limit_seconds,
        [](gpointer self) -> gboolean {
          auto* run = static_cast<HostileRun*>(self);
          run->timed_out = true;
          run->close_all();
          return G_SOURCE_REMOVE;
        },
        this);
    const int code = manager->run(
        app, [](App&) -> base::Result<void> { return {}; }, [](App&, RunEvent&) {});
    if (!timed_out) g_source_remove(limit);
    return code;
  }
};

TEST(HostilePage, StormIsAnsweredExactlyAndTheShellKeepsServing) {
  HostileRun run;
  EXPECT_EQ(run.run(240), 0);
  ASSERT_FALSE(run.timed_out) << "reports received: " << run.reports.size();
  ASSERT_EQ(run.reports.size(), 2u);

  const json& storm = run.reports[0];
  // 98,000 calls through the page script, 2,000 messages of the page's own, the large one.
  EXPECT_EQ(storm["calls"], 98001);
  EXPECT_EQ(storm["settled"], 98001);
  EXPECT_EQ(storm["mismatches"], json::array()) << storm["mismatches"].dump(1);
  EXPECT_EQ(storm["crafted"], 2000);
  EXPECT_EQ(storm["crafted_wrong"], json::array()) << storm["crafted_wrong"].dump(1);
  const std::size_t big_text = 50u * 1024 * 1024 + std::string(R"({"text":""})").size();
  EXPECT_EQ(storm["big"], json({{"ok", big_text}}));
  EXPECT_EQ(storm["after"], json({{"ok", "after"}}));

  const json& next = run.reports[1];
  EXPECT_EQ(next["page"], "next");
  EXPECT_EQ(next["echo"], json({{"ok", {{"still", "here"}}}}));
  // The page's storm as the handler saw it: the page script's calls to the print command
  // (kinds 2 to 10 of 16; every 50th call is a message of the page's own), and at most the
  // 1,000 it left in flight.
  long long printed = 0;
  for (int sent = 0; sent < 100000; ++sent) {
    if (sent % 50 != 7 && sent % 16 >= 2 && sent % 16 <= 10) ++printed;
  }
  EXPECT_GE(run.handled["imprimir_raw"], printed);
  EXPECT_LE(run.handled["imprimir_raw"], printed + 1000);

  ASSERT_TRUE(run.resident.contains("before") && run.resident.contains("after"));
  const long long grown = run.resident["after"] - run.resident["before"];
  std::printf("resident memory: %lld MiB before the storm, %lld MiB after (%+lld KiB)\n",
              run.resident["before"] >> 20, run.resident["after"] >> 20, grown >> 10);
#if !defined(__SANITIZE_ADDRESS__)
  // Generous: what a payload of 50 MB or a kilobyte kept per call would exceed many times over
  // is not allowed; the allocator's own caches are.
  EXPECT_LT(grown, 96ll << 20);
#endif
}

}  // namespace
}  // namespace shell::detail

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "the hostile page test needs an X display (DISPLAY is not set)\n");
    return 1;
  }
  char folder[] = "/tmp/zentrova-hostile-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  const int status = RUN_ALL_TESTS();
  std::filesystem::remove_all(folder);
  return status;
}
