#pragma once
// The data channel: an answer too large for one message to the page waits here, and the page's
// channel script fetches it (builtin:channel/fetch), receiving it in parts of one message each.
// An entry is for the web view that made the call, and is handed out once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::detail {

// Answers longer than this (JSON text) go through the data channel.
inline constexpr std::size_t data_channel_threshold = 1u << 20;
// What one window may leave unfetched at a time.
inline constexpr std::size_t data_channel_window_limit = 256u << 20;

struct DataChannelQueue {
  struct Entry {
    std::uint64_t window_id;
    std::string webview;
    bool ok;           // a resolve, else a reject
    std::string json;  // the answer's JSON text
  };

  // Queues an answer; its id, or an error when the window already has too much waiting.
  base::Result<std::uint32_t> add(std::uint64_t window_id, std::string webview, bool ok,
                                  std::string json);
  // Takes the entry `id` out when it belongs to this web view; none otherwise.
  std::optional<Entry> take(std::uint32_t id, std::uint64_t window_id, std::string_view webview);
  void release_window(std::uint64_t window_id);

  std::map<std::uint32_t, Entry> entries;
  std::uint32_t next_id = 1;
};

// The script that tells the page its answer waits under `id`.
std::string queued_answer_script(std::uint32_t callback, std::uint32_t error, std::uint32_t id);
// The scripts that carry `json` to the page as parts of entry `id`, each at most about
// `part_bytes` long; cut between UTF-8 sequences.
std::vector<std::string> answer_part_scripts(std::uint32_t id, std::string_view json,
                                             std::size_t part_bytes = data_channel_threshold);

}  // namespace shell::detail
