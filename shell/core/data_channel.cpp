/*
 * Queues answers too large for one message, under ids that are unique among the waiting entries,
 * and builds the scripts that deliver them. add caps what one window may leave waiting. take hands
 * an entry out once and only to the same window and web view, and release_window drops a window's
 * entries. answer_part_scripts cuts the JSON into parts whose string literals fit the budget, each
 * cut between UTF-8 sequences.
 */
#include "core/data_channel.h"

#include <algorithm>

#include "shell/command.h"

namespace shell::detail {

base::Result<std::uint32_t> DataChannelQueue::add(std::uint64_t window_id, std::string webview,
                                                  bool ok, std::string json) {
  // Sums the JSON sizes already waiting for this window. With 200 MiB waiting, a 60 MiB answer
  // goes over the 256 MiB limit and is refused.
  std::size_t waiting = 0;
  for (const auto& [id, entry] : entries) {
    if (entry.window_id == window_id) waiting += entry.json.size();
  }
  if (waiting + json.size() > data_channel_window_limit) {
    return base::Error{
        "the answer (" + std::to_string(json.size()) +
        " bytes) does not fit the data channel while earlier answers wait unfetched"};
  }
  if (next_id == 0) next_id = 1;  // ids wrap around after 2^32 answers
  while (entries.contains(next_id)) ++next_id;
  const std::uint32_t id = next_id++;
  entries.emplace(id, Entry{window_id, std::move(webview), ok, std::move(json)});
  return id;
}

std::optional<DataChannelQueue::Entry> DataChannelQueue::take(std::uint32_t id,
                                                              std::uint64_t window_id,
                                                              std::string_view webview) {
  const auto it = entries.find(id);
  // A wrong window or web view is answered like an unknown id, and the entry stays queued.
  if (it == entries.end() || it->second.window_id != window_id || it->second.webview != webview) {
    return std::nullopt;
  }
  Entry entry = std::move(it->second);
  entries.erase(it);
  return entry;
}

void DataChannelQueue::release_window(std::uint64_t window_id) {
  std::erase_if(entries, [&](const auto& e) { return e.second.window_id == window_id; });
}

namespace {
constexpr std::string_view internals = "window.__ZENTROVA_INTERNALS__";
}

std::string queued_answer_script(std::uint32_t callback, std::uint32_t error, std::uint32_t id) {
  std::string script(internals);
  script += "&&";
  script += internals;
  script += ".fetchAnswer(" + std::to_string(callback) + ',' + std::to_string(error) + ',' +
            std::to_string(id) + ");";
  return script;
}

namespace {

// The end of a part that starts at `at` and takes at most `length` bytes, moved back to the start
// of a UTF-8 sequence so that each part is text of its own.
std::size_t part_end(std::string_view json, std::size_t at, std::size_t length) {
  // A part takes at least one byte, so the loop always advances. The end moves back past
  // continuation bytes, but never below at+1.
  std::size_t end = std::min(json.size(), at + std::max<std::size_t>(length, 1));
  while (end < json.size() && end > at + 1 &&
         (static_cast<unsigned char>(json[end]) & 0xC0) == 0x80) {
    --end;
  }
  return end;
}

}  // namespace

std::vector<std::string> answer_part_scripts(std::uint32_t id, std::string_view json,
                                             std::size_t part_bytes) {
  std::vector<std::string> scripts;
  // The budget is at least 16 bytes, whatever part_bytes says.
  const std::size_t budget = std::max<std::size_t>(part_bytes, 16);
  std::size_t at = 0;
  while (at < json.size()) {
    // Escapes make a part's literal longer than its text; shrink until the literal fits.
    std::size_t end = part_end(json, at, budget);
    std::string literal = json_string(json.substr(at, end - at));
    while (literal.size() > budget && end - at > 1) {
      // The part shrinks in proportion to the overshoot. With budget 16, a 16-byte part whose
      // literal is 24 bytes retries at 16*16/24 = 10 bytes, and always at least one byte shorter
      // than before.
      const std::size_t shorter = (end - at) * budget / literal.size();
      end = part_end(json, at, std::min(shorter, end - at - 1));
      literal = json_string(json.substr(at, end - at));
    }
    std::string script(internals);
    script += "&&";
    script += internals;
    script += ".receivePart(" + std::to_string(id) + ',';
    script += literal;
    script += ");";
    scripts.push_back(std::move(script));
    at = end;
  }
  return scripts;
}

}  // namespace shell::detail
