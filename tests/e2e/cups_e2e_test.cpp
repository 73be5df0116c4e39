// The dispatcher on the real CUPS spooler, against a private cupsd with a capture backend.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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


// The system's spooler, with the server stopped just before one chosen call of one job.
class HaltingSpooler final : public spooler::Spooler {
 public:
  enum class Step { open, start_doc, start_page, write, end_page, end_doc, close };
  std::optional<Step> halt_before;

  bool open_printer(const std::string& name, spooler::Handle& handle) override {
    at(Step::open);
    return real_->open_printer(name, handle);
  }
  bool start_doc(spooler::Handle handle, const spooler::DocInfo& info) override {
    at(Step::start_doc);
    return real_->start_doc(handle, info);
  }
  bool start_page(spooler::Handle handle) override {
    at(Step::start_page);
    return real_->start_page(handle);
  }
  bool write(spooler::Handle handle, const std::uint8_t* data, std::uint32_t count,
             std::uint32_t& written) override {
    at(Step::write);
    return real_->write(handle, data, count, written);
  }
  bool end_page(spooler::Handle handle) override {
    at(Step::end_page);
    return real_->end_page(handle);
  }
  bool end_doc(spooler::Handle handle) override {
    at(Step::end_doc);
    return real_->end_doc(handle);
  }
  bool close_printer(spooler::Handle handle) override {
    at(Step::close);
    return real_->close_printer(handle);
  }
  std::vector<spooler::PrinterRecord> list_printers() override { return real_->list_printers(); }
  std::optional<spooler::PrinterRecord> find_default_printer() override {
    return real_->find_default_printer();
  }

 private:
  void at(Step step) {
    if (halt_before != step) return;
    halt_before.reset();
    ASSERT_EQ(fixture("halt '" + server_dir.string() + "'"), 0);
  }
  std::unique_ptr<spooler::Spooler> real_ = spooler::make_system_spooler();
};

// The server stops in the middle of a run of jobs, before each call of a job in turn, and
// starts again. Each call succeeds or gets its one message; the program prints again once the
// server is back; and the server prints exactly the jobs the program was told succeeded, each
// whole and once. The queues are stopped throughout (jobs wait in them until the end), so that
// no job is being printed when the server stops: the server itself loses such a job.
TEST_F(Cups, ServerStoppedInTheMiddleOfARunAndStartedAgain) {
  using Step = HaltingSpooler::Step;
  set_queues("-d zentrova-b zentrova-a zentrova-b");
  ASSERT_EQ(std::system("cupsdisable zentrova-a zentrova-b"), 0);
  const std::string refused = "La impresora \"zentrova-a\" no aceptó el trabajo (¿acepta RAW?)";
  const std::string not_sent = "WritePrinter falló (no se enviaron los datos)";
  const std::string no_open = "No se pudo abrir la impresora \"zentrova-a\"";
  // What the job stopped before each call gets. A raw stream has no pages: the page calls ask
  // nothing of the server. The server has the document once the write has been answered.
  const std::vector<std::pair<Step, std::optional<std::string>>> cycle = {
      {Step::open, no_open},       {Step::start_doc, refused}, {Step::start_page, not_sent},
      {Step::write, not_sent},     {Step::end_page, std::nullopt},
      {Step::end_doc, std::nullopt}, {Step::close, std::nullopt}};

  std::mt19937 random(31);
  std::uint32_t next = 0;
  std::map<std::uint32_t, std::vector<std::uint8_t>> sent;  // by job number
  std::set<std::uint32_t> succeeded;
  // One job on the named queue, or on the default one; gives the page's answer.
  const auto print = [&](HaltingSpooler& spooler, bool named) {
    const std::uint32_t job = next++;
    // The job's number first, so that a printed job tells which call it came from.
    std::vector<std::uint8_t> data(
        4 + std::uniform_int_distribution<std::size_t>(1, 256 << 10)(random));
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(job >> (8 * i));
    for (std::size_t i = 4; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(random());
    const std::string printer = named ? R"("printer":"zentrova-a",)" : "";
    const auto answer = e2e::dispatch(
        "imprimir_raw", "{" + printer + R"("data":)" + e2e::json_bytes(data) + "}", spooler);
    EXPECT_TRUE(answer.handled);
    EXPECT_EQ(answer.count, 1);
    if (answer.ok) succeeded.insert(job);
    sent[job] = std::move(data);
    return answer.ok ? std::optional<std::string>{} : std::optional<std::string>{answer.json};
  };
  const auto message = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string>{shell::json_string(*text)} : std::nullopt;
  };

  for (const auto& [step, expected] : cycle) {
    const auto label = "stopped before call " + std::to_string(static_cast<int>(step));
    HaltingSpooler spooler;
    EXPECT_EQ(print(spooler, true), std::nullopt) << label;
    spooler.halt_before = step;
    EXPECT_EQ(print(spooler, true), message(expected)) << label;
    // While the server is away.
    EXPECT_EQ(print(spooler, true), message(no_open)) << label;
    EXPECT_EQ(print(spooler, false), message("No hay impresora disponible")) << label;
    ASSERT_EQ(fixture("resume '" + server_dir.string() + "' >/dev/null"), 0);
    // Back: the same program prints again, on both ways of choosing the queue.
    EXPECT_EQ(print(spooler, true), std::nullopt) << label;
    EXPECT_EQ(print(spooler, false), std::nullopt) << label;
  }

  ASSERT_EQ(std::system("cupsenable zentrova-a zentrova-b"), 0);
  e2e::wait_for_jobs(capture_dir, succeeded.size(), std::chrono::seconds(60));
  // A job made before the server stopped, whose document never arrived, waits on the server
  // for a document until the server gives it up; the program could not cancel it then. What
  // the server has printed by now is all it will print: nothing else of it is queued.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  cups_job_t* left = nullptr;
  const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &left, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
  for (int i = 0; i < active; ++i) {
    std::printf("left on the server: job %d, state %d, %d bytes\n", left[i].id, left[i].state,
                left[i].size);
  }
  cupsFreeJobs(active, left);
  std::set<std::uint32_t> printed;
  for (const auto& job : e2e::captured(capture_dir)) {
    ASSERT_GE(job.data.size(), 4u);
    const std::uint32_t number = job.data[0] | job.data[1] << 8 | job.data[2] << 16 |
                                 static_cast<std::uint32_t>(job.data[3]) << 24;
    ASSERT_TRUE(sent.contains(number)) << "a job the program did not send";
    EXPECT_TRUE(job.data == sent[number])
        << "job " << number << " printed cut: " << job.data.size() << " of "
        << sent[number].size() << " bytes";
    EXPECT_TRUE(printed.insert(number).second) << "job " << number << " printed twice";
    EXPECT_TRUE(succeeded.contains(number)) << "job " << number << " printed, told it failed";
  }
  for (std::uint32_t job : succeeded) {
    EXPECT_TRUE(printed.contains(job)) << "job " << job << " told it printed, not printed";
  }
}

}  // namespace
