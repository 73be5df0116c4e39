#pragma once
// One page call as the shell hands it to a handler, and the handle that answers it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/permissions.h"

namespace shell {

// The arguments of a call: JSON text (validated by the channel, not parsed into a tree) or raw bytes.
struct Payload {
  enum class Kind { json, bytes };
  Kind kind = Kind::json;
  std::string json = "{}";
  std::vector<std::uint8_t> bytes;
  // With a JSON object: its member `data`, an array of integers from 0 to 255 that the page sent
  // as bytes beside the text instead of in it (the text then has no such member). The argument
  // decoding reads it as that array; `data_text` is the array's JSON text, written out only when
  // a reader asks for the value as text.
  std::optional<std::vector<std::uint8_t>> data_bytes;
  mutable std::optional<std::string> data_text;

  static Payload from_json(std::string text) { return {Kind::json, std::move(text), {}, {}, {}}; }
  static Payload from_bytes(std::vector<std::uint8_t> data) {
    return {Kind::bytes, {}, std::move(data), {}, {}};
  }
};

// The calling web view: it knows its own label and its window's.
struct WebviewRef {
  std::string label;
  std::string window_label;
};

// Answers one page call exactly once. Move-only; the first answer wins and consumes the handle.
// A handle dropped without an answer is answered by the shell (see ReplyState).
class ReplyHandle {
 public:
  struct State;
  explicit ReplyHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ReplyHandle(ReplyHandle&&) noexcept = default;
  ReplyHandle& operator=(ReplyHandle&&) noexcept;
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  ~ReplyHandle();

  // Fulfils the page's promise with a JSON value (JSON text).
  void resolve(std::string json_value);
  // Rejects the page's promise with a JSON value (JSON text).
  void reject(std::string json_value);
  // Rejects with a JSON string holding `message`.
  void reject_message(std::string_view message);

  bool answered() const;

 private:
  void release();
  std::shared_ptr<State> state_;
};

// Shared between the shell and the handle it gives out. The shell learns from it whether the
// handler answered, dropped the handle unanswered, or kept it for later.
struct ReplyHandle::State {
  // Carries the answer back over the channel: ok = resolve, otherwise reject; JSON text.
  std::function<void(bool ok, std::string json)> send;
  std::string command;
  bool answered = false;
  bool dropped = false;        // the handle went away unanswered while the handler ran
  bool dispatch_done = false;  // the handler has returned; a later drop is answered at once
};

struct CommandCall {
  std::string command;
  Payload payload;
  std::map<std::string, std::string> headers;
  WebviewRef webview;
  std::vector<CallingContext> granted_by;
  ReplyHandle reply;
};

// The program's handler: takes the call, says whether it knew the command.
using CommandHandler = std::function<bool(CommandCall)>;

std::string json_string(std::string_view text);  // text as a JSON string literal

}  // namespace shell
