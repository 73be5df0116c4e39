/*
 * Sends one command through the dispatcher and keeps the reply it sends back, then reads the files
 * the capture backend leaves in a folder as jobs, ordered by job id. A test clears the folder with
 * clear_captured, calls dispatch, then calls wait_for_jobs, which polls captured until enough
 * complete jobs exist. Every read rescans the folder, so all state lives in the files.
 */
#pragma once
// Shared by the printing tests against a real print server: one page call through the
// dispatcher, and the jobs the capture backend kept.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/dispatcher.h"
#include "spooler/spooler.h"

namespace e2e {

struct Answer {
  bool handled = false;
  int count = 0;
  bool ok = false;
  std::string json;
};

inline Answer dispatch(std::string command, std::string json, spooler::Spooler& spooler) {
  // The answer is shared with the send callback held by the reply state, so the callback stays
  // valid even if that state outlives this call.
  auto answer = std::make_shared<Answer>();
  auto state = std::make_shared<shell::ReplyHandle::State>();
  state->command = command;
  // count goes up on every reply, so a command answered twice shows 2; ok and json keep only the
  // last reply.
  state->send = [answer](bool ok, std::string text) {
    ++answer->count;
    answer->ok = ok;
    answer->json = std::move(text);
  };
  shell::CommandCall call{std::move(command),
                          shell::Payload::from_json(std::move(json)),
                          {},
                          {"main", "main"},
                          {},
                          shell::ReplyHandle(state)};
  answer->handled = zentrova::dispatch_command(std::move(call), spooler);
  state->dispatch_done = true;
  // A copy is returned after dispatch_command has come back, so a reply sent after that point is
  // not in it.
  return *answer;
}

inline Answer dispatch(std::string command, std::string json) {
  // A new system spooler is made for each call and destroyed when the call returns.
  auto spooler = spooler::make_system_spooler();
  return dispatch(std::move(command), std::move(json), *spooler);
}

// Writes each byte as a decimal JSON number, so {0, 65, 255} becomes "[0,65,255]" and empty data
// becomes "[]".
inline std::string json_bytes(const std::vector<std::uint8_t>& data) {
  std::string out = "[";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(data[i]);
  }
  return out + "]";
}

// One job as the capture backend kept it.
struct Job {
  std::string queue;
  std::string title;
  std::vector<std::uint8_t> data;
};

inline std::string read_file(const std::filesystem::path& path) {
  // Reads in binary. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Jobs complete in the capture folder (the title is written last), oldest first.
inline std::vector<Job> captured(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> titles;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".title") titles.push_back(entry.path());
  }
  // <queue>-<job id>.title: order by job id.
  const auto job_id = [](const std::filesystem::path& p) {
    const std::string stem = p.stem().string();
    // The id is the part after the last '-', so "zentrova-a-17.title" gives queue "zentrova-a" and
    // id 17. std::stol throws if that part is not a number.
    return std::stol(stem.substr(stem.rfind('-') + 1));
  };
  std::sort(titles.begin(), titles.end(),
            [&](const auto& a, const auto& b) { return job_id(a) < job_id(b); });
  std::vector<Job> jobs;
  for (const auto& title : titles) {
    const std::string stem = title.stem().string();
    auto data_path = title;
    // The data file shares the title's stem. Only stems that have a .title file are read, so a job
    // whose title is not yet written is skipped.
    data_path.replace_extension(".data");
    const std::string bytes = read_file(data_path);
    jobs.push_back({stem.substr(0, stem.rfind('-')), read_file(title),
                    std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  return jobs;
}

inline void clear_captured(const std::filesystem::path& folder) {
  // Removes every entry. directory_iterator throws if the folder does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove(entry.path());
  }
}

// Waits until `count` jobs are captured or `limit` has passed, then gives what is there.
inline std::vector<Job> wait_for_jobs(const std::filesystem::path& folder, std::size_t count,
                                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Each round calls captured again and rereads every file. On timeout the loop returns whatever
  // is present, so the caller checks the count itself.
  while (captured(folder).size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return captured(folder);
}

}  // namespace e2e
