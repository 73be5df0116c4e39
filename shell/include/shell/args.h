#pragma once
// Decoding one named argument of a page call. The payload's JSON text is scanned in place, never
// parsed into a tree: a `data` array of millions of elements costs one pass and the bytes out.
//
// Failures carry the text the page receives:
//   invalid args `<key>` for command `<command>`: <detail>
// with details such as "command <c> missing required key <k>", "invalid type: integer `5`,
// expected a string" or "invalid value: integer `256`, expected u8".
//
// A payload that is not a JSON object has no keys. When a key occurs more than once the last
// occurrence wins, as in a parse of the object. Keys are compared after their escapes are read
// ("\u0064ata" is `data`).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/command.h"

namespace shell {

// One reading of a call's arguments. The payload's text is read once: the whole text is
// validated (one JSON value, nothing after it, well-formed UTF-8 in its strings), its top-level
// members are found, and the arrays of the keys named in `byte_keys` are decoded to bytes in
// that same pass. The payload's data_bytes, when there are any, are its member `data` (after
// the text's members, so they win over one of the same name in it). A payload that fails the
// validation gives every decode below the failure "the arguments are not valid JSON". It reads the
// payload in place: the payload must outlive it.
class Arguments {
 public:
  explicit Arguments(const Payload& payload,
                     std::initializer_list<std::string_view> byte_keys = {});

  // As the functions of the same names below.
  base::Result<std::optional<std::string>> optional_string(std::string_view command,
                                                           std::string_view key) const;
  base::Result<std::string> string(std::string_view command, std::string_view key) const;
  base::Result<std::uint32_t> u32(std::string_view command, std::string_view key) const;
  base::Result<double> number(std::string_view command, std::string_view key) const;
  base::Result<std::optional<std::string_view>> raw(std::string_view command,
                                                    std::string_view key) const;
  // Hands over the bytes decoded during the reading; a key not named in `byte_keys` is decoded
  // now.
  base::Result<std::vector<std::uint8_t>> bytes(std::string_view command, std::string_view key);

 private:
  struct Member {
    std::string_view key;  // as written, between the quotes
    bool escaped = false;
    std::size_t value_at = 0;
    bool decoded = false;  // an array of a byte key, decoded while reading
    std::vector<std::uint8_t> bytes;
    std::size_t bad_element = std::string_view::npos;
    bool dense = false;  // the payload's data_bytes
  };
  enum class State { bytes_payload, malformed, read };

  bool read(std::initializer_list<std::string_view> byte_keys);
  const Member* find(std::string_view key) const;
  // The text that holds the member's value, and where in it the value begins.
  std::pair<std::string_view, std::size_t> value_of(const Member& member) const;
  // The member, or none when absent; fails when the payload cannot be read.
  base::Result<const Member*> lookup(std::string_view command, std::string_view key) const;

  const Payload* payload_ = nullptr;
  std::string_view text_;
  State state_ = State::read;
  std::vector<Member> members_;
};

// Absent or null gives none; a string gives its text; anything else fails ("a string").
base::Result<std::optional<std::string>> decode_optional_string(const Payload& payload,
                                                                std::string_view command,
                                                                std::string_view key);
base::Result<std::optional<std::string>> decode_optional_string(const CommandCall& call,
                                                                std::string_view command,
                                                                std::string_view key);

// Required: a string.
base::Result<std::string> decode_string(const Payload& payload, std::string_view command,
                                        std::string_view key);
base::Result<std::string> decode_string(const CommandCall& call, std::string_view command,
                                        std::string_view key);

// Required: an integer from 0 to 4294967295 written without fraction or exponent ("u32").
base::Result<std::uint32_t> decode_u32(const Payload& payload, std::string_view command,
                                       std::string_view key);
base::Result<std::uint32_t> decode_u32(const CommandCall& call, std::string_view command,
                                       std::string_view key);

// Required: any number that a double holds ("a number"); one beyond it (1e400, and 1e-400 too)
// is an invalid value.
base::Result<double> decode_number(const Payload& payload, std::string_view command,
                                   std::string_view key);
base::Result<double> decode_number(const CommandCall& call, std::string_view command,
                                   std::string_view key);

// The value's JSON text as written, null included; none when absent. The text points into the
// payload: it lives as long as the payload does.
base::Result<std::optional<std::string_view>> decode_raw(const Payload& payload,
                                                         std::string_view command,
                                                         std::string_view key);
base::Result<std::optional<std::string_view>> decode_raw(const CommandCall& call,
                                                         std::string_view command,
                                                         std::string_view key);

// A failure of this kind for a check of the caller's own: "invalid args `<key>` for command
// `<command>`: <detail>".
base::Error invalid_args(std::string_view key, std::string_view command, std::string_view detail);
// "invalid args `<key>` for command `<command>`: command <command> missing required key <key>"
base::Error missing_key(std::string_view command, std::string_view key);

// Required: an array of integers from 0 to 255 written without fraction or exponent; the first
// bad element decides the failure.
base::Result<std::vector<std::uint8_t>> decode_bytes(const Payload& payload,
                                                     std::string_view command,
                                                     std::string_view key);
base::Result<std::vector<std::uint8_t>> decode_bytes(const CommandCall& call,
                                                     std::string_view command,
                                                     std::string_view key);

}  // namespace shell
