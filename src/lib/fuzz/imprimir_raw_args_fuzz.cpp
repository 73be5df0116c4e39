// The argument decoding of `imprimir_raw`, through the real dispatcher and a spooler double with
// one printer. nlohmann::json is the independent judge of the payload: text it refuses is never
// accepted; for JSON it accepts, the outcome follows from its tree: the bytes printed are the
// array's, or the rejection names the key and the kind of fault that the first bad value has.
// A raw-bytes payload is always refused against `printer`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "json_judge.h"
#include "lib/dispatcher.h"
#include "spooler/recording_spooler.h"

namespace {

using nlohmann::json;

constexpr std::string_view command = "imprimir_raw";

struct Outcome {
  int answers = 0;
  bool ok = false;
  std::string json;
};

Outcome dispatch(shell::Payload payload, spooler::RecordingSpooler& spooler) {
  auto outcome = std::make_shared<Outcome>();
  auto state = std::make_shared<shell::ReplyHandle::State>();
  state->command = command;
  state->send = [outcome](bool ok, std::string text) {
    ++outcome->answers;
    outcome->ok = ok;
    outcome->json = std::move(text);
  };
  shell::CommandCall call{std::string(command),     std::move(payload), {}, {"main", "main"}, {},
                          shell::ReplyHandle(state)};
  if (!zentrova::dispatch_command(std::move(call), spooler)) std::abort();
  state->dispatch_done = true;
  return *outcome;
}

[[noreturn]] void fail(const char* what, std::string_view payload, const Outcome& outcome) {
  std::fprintf(stderr, "%s\n  payload: %.*s\n  answer (%s, %d): %s\n", what,
               static_cast<int>(payload.size()), payload.data(), outcome.ok ? "ok" : "rejected",
               outcome.answers, outcome.json.c_str());
  std::abort();
}

std::string prefix(std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `imprimir_raw`: ";
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// How a rejection describes a value: the exact text where it is fixed, else its opening words.
// A JSON number too large for 64 bits is a floating-point value to nlohmann but may be written
// as an integer, so either form is allowed for it.
bool describes(std::string_view text, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return text == "null";
    case json::value_t::boolean:
      return text == (v.get<bool>() ? "boolean `true`" : "boolean `false`");
    case json::value_t::array:
      return text == "sequence";
    case json::value_t::object:
      return text == "map";
    case json::value_t::string:
      return starts_with(text, "string \"") && ends_with(text, "\"");
    case json::value_t::number_float:
      return (starts_with(text, "floating point `") || starts_with(text, "integer `")) &&
             ends_with(text, "`");
    default:
      return starts_with(text, "integer `") && ends_with(text, "`");
  }
}

// "<found>, expected <what>" after `lead`: whether `detail` has that shape for the value.
bool type_fault(std::string_view detail, std::string_view lead, const json& v,
                std::string_view expected) {
  const std::string tail = ", expected " + std::string(expected);
  if (!starts_with(detail, lead) || !ends_with(detail, tail)) return false;
  return describes(detail.substr(lead.size(), detail.size() - lead.size() - tail.size()), v);
}

bool is_u8(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 255;
  if (v.is_number_integer()) return v.get<std::int64_t>() == 0;  // "-0"
  return false;
}

void check_json(std::string_view payload, const json& tree, const Outcome& outcome,
                const spooler::RecordingSpooler& spooler) {
  // The rejection's detail after the invalid-arguments lead naming `key`.
  const auto rejected = [&](std::string_view key) -> std::string {
    if (outcome.ok) fail("accepted", payload, outcome);
    const json message = json::parse(outcome.json, nullptr, false);
    if (!message.is_string()) fail("rejection is not a JSON string", payload, outcome);
    const std::string text = message.get<std::string>();
    if (!starts_with(text, prefix(key))) fail("rejected for the wrong key", payload, outcome);
    return text.substr(prefix(key).size());
  };
  const auto missing = [&] {
    if (rejected("data") != "command imprimir_raw missing required key data") {
      fail("not the missing-key text", payload, outcome);
    }
  };

  if (!tree.is_object()) return missing();
  const auto printer = tree.find("printer");
  if (printer != tree.end() && !printer->is_null() && !printer->is_string()) {
    if (!type_fault(rejected("printer"), "invalid type: ", *printer, "a string")) {
      fail("not the printer's invalid-type text", payload, outcome);
    }
    return;
  }
  const auto data = tree.find("data");
  if (data == tree.end()) return missing();
  if (!data->is_array()) {
    if (!type_fault(rejected("data"), "invalid type: ", *data, "a sequence")) {
      fail("not the sequence invalid-type text", payload, outcome);
    }
    return;
  }
  std::vector<std::uint8_t> bytes;
  for (const json& element : *data) {
    if (is_u8(element)) {
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
      continue;
    }
    const std::string detail = rejected("data");
    const bool integer = element.is_number_integer();
    const bool ok = integer ? type_fault(detail, "invalid value: ", element, "u8")
                            : type_fault(detail, "invalid type: ", element, "u8") ||
                                  (element.is_number_float() &&
                                   type_fault(detail, "invalid value: ", element, "u8"));
    if (!ok) fail("not the first bad element's text", payload, outcome);
    return;
  }
  if (!outcome.ok || outcome.json != "null") fail("valid arguments not printed", payload, outcome);
  if (spooler.received != bytes) fail("printed bytes differ from the array", payload, outcome);
  if (printer != tree.end() && printer->is_string() && !spooler.calls.empty() &&
      spooler.calls.front().printer != printer->get<std::string>() &&
      spooler.calls.front().printer != "Caja") {
    fail("opened neither the named printer nor the default", payload, outcome);
  }
}

spooler::RecordingSpooler one_printer() {
  spooler::RecordingSpooler spooler;
  spooler.printers = {{"Caja"}};
  spooler.default_name = "Caja";
  return spooler;
}

// Bytes sent beside an object's text are its member `data`, after the text's own: the outcome
// is the one of the text with that array written in as its last member.
void check_data_bytes(std::string_view object, bool empty, const std::uint8_t* data,
                      std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + std::min<std::size_t>(size, 16));
  std::string member = empty ? "\"data\":[" : ",\"data\":[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) member += ',';
    member += std::to_string(bytes[i]);
  }
  member += ']';
  std::string written(object);
  written.insert(written.rfind('}'), member);

  shell::Payload beside = shell::Payload::from_json(std::string(object));
  beside.data_bytes = bytes;
  auto beside_spooler = one_printer();
  const Outcome sent = dispatch(std::move(beside), beside_spooler);
  auto written_spooler = one_printer();
  const Outcome expected = dispatch(shell::Payload::from_json(written), written_spooler);
  if (sent.answers != 1 || sent.ok != expected.ok || sent.json != expected.json ||
      beside_spooler.received != written_spooler.received) {
    fail("bytes beside the text decode otherwise than written in it", written, sent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);

  auto spooler = one_printer();
  const Outcome outcome = dispatch(shell::Payload::from_json(std::string(payload)), spooler);
  if (outcome.answers != 1) fail("not answered exactly once", payload, outcome);
  bool exact = false;
  const bool is_json = fuzz::is_json(payload, &exact);
  if (outcome.ok && !is_json) {
    fail("accepted text that is not JSON", payload, outcome);
  } else if (!outcome.ok && !starts_with(outcome.json, "\"invalid args `")) {
    fail("rejection is not an invalid-arguments text", payload, outcome);
  }
  if (spooler.open_handles() != 0) fail("a printer handle left open", payload, outcome);
  if (exact) {
    const json tree = json::parse(payload);
    check_json(payload, tree, outcome, spooler);
    if (tree.is_object()) check_data_bytes(payload, tree.empty(), data, size);
  }

  auto bytes_spooler = one_printer();
  const Outcome bytes = dispatch(
      shell::Payload::from_bytes(std::vector<std::uint8_t>(data, data + size)), bytes_spooler);
  const std::string expected = "\"" + prefix("printer") +
                               "command imprimir_raw expected a value for key printer but the IPC "
                               "call used a bytes payload\"";
  if (bytes.answers != 1 || bytes.ok || bytes.json != expected || !bytes_spooler.calls.empty()) {
    fail("raw bytes not refused against printer", payload, bytes);
  }
  return 0;
}
