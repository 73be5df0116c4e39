#pragma once
// The command channel's wire format: the envelope of one page call, read without building a tree
// of its payload, and the scripts that carry answers back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/command.h"

namespace shell::detail {

// Deeper payloads are refused, so that no later reader of the text recurses without bound.
inline constexpr std::size_t max_json_depth = 512;

// One well-formed call:
// {"cmd": "...", "callback": u32, "error": u32, "key": "...", "payload": <JSON>}
// or the same with "bytes": "<base64>" in place of the payload.
struct Envelope {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string key;
  Payload payload;
  // With PayloadText::view: the JSON payload as it stands in the message (payload.json is then
  // left as it is), to be copied out only for a call that is let through.
  std::optional<std::string_view> payload_text;
};

enum class PayloadText { copy, view };

// A message that is not a well-formed call, with what could be read of it: the members around a
// faulty value are still read, so that a keyed call can be answered.
struct MalformedCall {
  std::optional<std::string> key;
  std::optional<std::uint32_t> callback;
  std::optional<std::uint32_t> error;
  std::string message;
};

std::variant<Envelope, MalformedCall> parse_envelope(std::string_view text,
                                                    PayloadText payload = PayloadText::copy);

// Whether text is exactly one JSON value (RFC 8259, UTF-8), nested at most max_depth deep.
bool is_json(std::string_view text, std::size_t max_depth = max_json_depth);

// Standard base64 with padding; nothing when the text is not canonical base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Compares in time that depends on the lengths only, not on where the texts differ.
bool equal_constant_time(std::string_view a, std::string_view b);

// The script that settles a page call: runs the page's callback `id` with the JSON value.
std::string callback_script(std::uint32_t id, std::string_view json_value);

}  // namespace shell::detail
