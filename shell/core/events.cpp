/*
 * Keeps the event listeners in a vector in the order they were added, with ids from a counter.
 * unlisten matches the window, event and id, remove_window drops every listener of a window, and
 * reached returns copies, so the caller may change the bus while it goes through them.
 */
#include "core/events.h"

#include <algorithm>

namespace shell::detail {

// An empty name is refused; otherwise every character must be in the allowed set.
bool EventBus::valid_name(std::string_view event) {
  if (event.empty()) return false;
  return std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::uint32_t EventBus::listen(std::uint64_t window_id, std::string webview_label,
                               std::string event, std::uint32_t handler) {
  const std::uint32_t id = next_id_++;
  listeners_.push_back({window_id, std::move(webview_label), std::move(event), id, handler});
  return id;
}

bool EventBus::unlisten(std::uint64_t window_id, std::string_view event, std::uint32_t id) {
  const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return l.window_id == window_id && l.event == event && l.id == id;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void EventBus::remove_window(std::uint64_t window_id) {
  // Removes every listener of the window, on every event.
  std::erase_if(listeners_, [&](const Listener& l) { return l.window_id == window_id; });
}

std::vector<EventBus::Listener> EventBus::reached(std::string_view event,
                                                  std::optional<std::string_view> target) const {
  std::vector<Listener> out;
  for (const Listener& l : listeners_) {
    if (l.event == event && (!target || l.webview_label == *target)) out.push_back(l);
  }
  return out;
}

}  // namespace shell::detail
