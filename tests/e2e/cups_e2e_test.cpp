// The dispatcher on the real CUPS spooler, against a private cupsd with a capture backend.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "e2e_support.h"

namespace {

const std::filesystem::path server_dir = ZENTROVA_CUPS_DIR;
const std::filesystem::path capture_dir = server_dir / "capture";

int fixture(const std::string& args) {
  const std::string command = std::string("bash '") + ZENTROVA_CUPS_FIXTURE + "' " + args;
  return std::system(command.c_str());
}

class PrivateCups : public testing::Environment {
 public:
  void SetUp() override {
    const std::string command =
        std::string("bash '") + ZENTROVA_CUPS_FIXTURE + "' start '" + server_dir.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ASSERT_EQ(pclose(out), 0);
    ASSERT_TRUE(read);
    std::string server(line);
    while (!server.empty() && (server.back() == '\n' || server.back() == '\r')) server.pop_back();
    // Only our server, with none of the caller's printer preferences.
    setenv("CUPS_SERVER", server.c_str(), 1);
    setenv("HOME", (server_dir / "home").c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
  }
  void TearDown() override { fixture("stop '" + server_dir.string() + "'"); }
};

const auto* const environment = testing::AddGlobalTestEnvironment(new PrivateCups);

void set_queues(const std::string& queue_args) {
  ASSERT_EQ(fixture("queues '" + server_dir.string() + "' " + queue_args), 0);
}

// Every job the server holds has been handed to the backend.
void wait_until_idle() {
  for (int i = 0; i < 600; ++i) {
    cups_job_t* jobs = nullptr;
    const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    if (active == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "jobs still active";
}

class Cups : public testing::Test {
 protected:
  void SetUp() override { e2e::clear_captured(capture_dir); }

  // Prints and gives the jobs captured once the server is idle.
  std::vector<e2e::Job> print(const std::string& args, e2e::Answer& answer,
                              std::size_t expected_jobs) {
    answer = e2e::dispatch("imprimir_raw", args);
    e2e::wait_for_jobs(capture_dir, expected_jobs);
    wait_until_idle();
    return e2e::captured(capture_dir);
  }
};

TEST_F(Cups, ImpresorasListsTheQueuesInOrder) {
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  const auto answer = e2e::dispatch("impresoras", "{}");
  EXPECT_TRUE(answer.handled);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"(["zentrova-a","zentrova-b"])");
}

TEST_F(Cups, AllByteValuesReachTheDefaultQueueUnchanged) {
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  std::vector<std::uint8_t> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
  e2e::Answer answer;
  const auto jobs = print(R"({"data":)" + e2e::json_bytes(data) + "}", answer, 1);
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "zentrova-b");
  EXPECT_EQ(jobs[0].title, "Zentrova");
  EXPECT_EQ(jobs[0].data, data);
}

// CUPS keeps no empty document ("No file in print request") and aborts a job closed without
// one, so empty data cannot reach the printer as a job: the job made for it is cancelled, and
// the call succeeds as the ending calls' results are not examined. Nothing is left queued.
TEST_F(Cups, EmptyDataLeavesNoJobBehind) {
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  e2e::Answer answer;
  const auto jobs = print(R"({"printer":"zentrova-a","data":[]})", answer, 0);
  EXPECT_EQ(answer.json, "null");
  EXPECT_TRUE(jobs.empty());
}

TEST_F(Cups, OneMebibyteArrivesUnchanged) {
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  std::vector<std::uint8_t> data(1 << 20);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  e2e::Answer answer;
  const auto jobs =
      print(R"({"printer":"zentrova-a","data":)" + e2e::json_bytes(data) + "}", answer, 1);
  EXPECT_EQ(answer.json, "null");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "zentrova-a");
  EXPECT_EQ(jobs[0].title, "Zentrova");
  EXPECT_TRUE(jobs[0].data == data);
}

TEST_F(Cups, WithoutADefaultTheFirstQueueIsUsed) {
  set_queues("zentrova-a zentrova-b");
  e2e::Answer answer;
  const auto jobs = print(R"({"printer":" ","data":[65]})", answer, 1);
  EXPECT_EQ(answer.json, "null");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "zentrova-a");
}

TEST_F(Cups, AQueueThatDoesNotExistIsNamedAsGiven) {
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  for (const char* name : {"no-existe", " zentrova-a "}) {
    const auto answer = e2e::dispatch(
        "imprimir_raw", std::string(R"({"printer":")") + name + R"(","data":[1,2,3]})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json,
              shell::json_string(std::string("No se pudo abrir la impresora \"") + name + "\""));
  }
  wait_until_idle();
  EXPECT_TRUE(e2e::captured(capture_dir).empty());
}

TEST_F(Cups, NoQueueAtAll) {
  set_queues("");
  EXPECT_EQ(e2e::dispatch("impresoras", "{}").json, "[]");
  const auto answer = e2e::dispatch("imprimir_raw", R"({"data":[1]})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"("No hay impresora disponible")");
}

}  // namespace
