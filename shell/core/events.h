#pragma once
// The event group's listeners: which page callback hears which event in which web view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

class EventBus {
 public:
  struct Listener {
    std::uint64_t window_id;
    std::string webview_label;
    std::string event;
    std::uint32_t id;       // the listener's id, answered to listen
    std::uint32_t handler;  // the page's callback id
  };

  // Letters, digits, '-', '/', ':' and '_'; not empty.
  static bool valid_name(std::string_view event);

  std::uint32_t listen(std::uint64_t window_id, std::string webview_label, std::string event,
                       std::uint32_t handler);
  // False when the web view has no such listener.
  bool unlisten(std::uint64_t window_id, std::string_view event, std::uint32_t id);
  void remove_window(std::uint64_t window_id);
  // The listeners an emit reaches: every one of the event, or only those in web views labelled
  // `target`.
  std::vector<Listener> reached(std::string_view event,
                                std::optional<std::string_view> target) const;
  std::size_t size() const { return listeners_.size(); }

 private:
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace shell::detail
