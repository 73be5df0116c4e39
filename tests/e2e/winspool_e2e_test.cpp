// The Windows build's dispatcher on the real winspool, run under Wine, whose spooler hands each
// job to CUPS. cups_fixture.sh starts the private cupsd with queues zentrova-a and zentrova-b
// (the default) and runs this program with ZENTROVA_CUPS_DIR set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "e2e_support.h"

namespace {

std::filesystem::path capture_dir() {
  const char* dir = std::getenv("ZENTROVA_CUPS_DIR");
  return std::filesystem::path(dir ? dir : "") / "capture";
}

class Winspool : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("ZENTROVA_CUPS_DIR"), nullptr) << "run through cups_fixture.sh";
    e2e::clear_captured(capture_dir());
  }

  // Waits for the expected jobs, then a moment more to see that no other one follows.
  std::vector<e2e::Job> jobs_after(std::size_t expected) {
    e2e::wait_for_jobs(capture_dir(), expected);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return e2e::captured(capture_dir());
  }
};

TEST_F(Winspool, ImpresorasListsTheQueues) {
  const auto answer = e2e::dispatch("impresoras", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"(["zentrova-a","zentrova-b"])");
}

TEST_F(Winspool, AllByteValuesReachTheDefaultQueueUnchanged) {
  std::vector<std::uint8_t> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
  const auto answer = e2e::dispatch("imprimir_raw", R"({"data":)" + e2e::json_bytes(data) + "}");
  EXPECT_EQ(answer.json, "null");
  const auto jobs = jobs_after(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "zentrova-b");
  EXPECT_EQ(jobs[0].title, "Zentrova");
  EXPECT_EQ(jobs[0].data, data);
}

TEST_F(Winspool, OneMebibyteToANamedQueueArrivesUnchanged) {
  std::vector<std::uint8_t> data(1 << 20);
  std::mt19937 random(11);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const auto answer = e2e::dispatch(
      "imprimir_raw", R"({"printer":"zentrova-a","data":)" + e2e::json_bytes(data) + "}");
  EXPECT_EQ(answer.json, "null");
  const auto jobs = jobs_after(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "zentrova-a");
  EXPECT_EQ(jobs[0].title, "Zentrova");
  EXPECT_TRUE(jobs[0].data == data);
}

// All seven calls succeed; Wine's spooler hands CUPS no empty file (CUPS would refuse it), so
// as on the Linux build nothing reaches the printer.
TEST_F(Winspool, EmptyDataSucceedsWithoutAJob) {
  const auto answer = e2e::dispatch("imprimir_raw", R"({"printer":"zentrova-a","data":[]})");
  EXPECT_EQ(answer.json, "null");
  EXPECT_TRUE(jobs_after(0).empty());
}

TEST_F(Winspool, AQueueThatDoesNotExistIsNamedAsGiven) {
  const auto answer = e2e::dispatch("imprimir_raw", R"({"printer":" zentrova-a ","data":[1]})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, shell::json_string("No se pudo abrir la impresora \" zentrova-a \""));
  EXPECT_TRUE(jobs_after(0).empty());
}

}  // namespace
