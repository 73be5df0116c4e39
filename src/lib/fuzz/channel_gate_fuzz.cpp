// A page call as the shell receives it, through the envelope parser and then the gate with the
// program's real resolved table. Input lines: the page's address, the window label, the message.
//
// nlohmann::json judges the message: an envelope is read only from JSON, and its fields are the
// ones of the JSON object. The gate's decision is checked against the grant as the program states
// it: the program's two commands and the built-in defaults, only to window "main", only from the
// local origins or https on the vendor's host or its www. host at the default port; the data
// channel's fetch passes always; every refusal is "Command <name> not allowed by ACL".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/channel.h"
#include "core/gate.h"
#include "core/origin.h"
#include "json_judge.h"
#include "lib/capability.h"
#include "shell/builtin_commands.h"
#include "url/url.h"

namespace {

using nlohmann::json;
using shell::detail::GateResult;

const shell::PermissionChecker& checker() {
  static const shell::PermissionChecker c(
      zentrova::build_manifests(), zentrova::build_resolved_table(zentrova::CapabilityLiterals{}));
  return c;
}

const std::set<std::string>& granted_names() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out{"impresoras", "imprimir_raw"};
    for (const auto& group : shell::builtin::groups) {
      for (std::string_view command : group.default_bundle) {
        out.insert(shell::builtin::full_name(group.name, command));
      }
    }
    return out;
  }();
  return names;
}

// The origins on which a backend serves the embedded assets: the GTK backend's own scheme and the
// loopback host the Windows backend intercepts.
const shell::detail::AssetOrigin served[] = {{"zentrova", "localhost"},
                                             {"http", "zentrova.localhost"}};

// The origins the table grants, from the address alone.
bool granted_origin(std::string_view address) {
  auto u = url::parse(address);
  if (!u.ok()) return false;
  const std::string host = ZENTROVA_VENDOR_HOST;
  for (const auto& origin : served) {
    if (u->scheme() == origin.scheme && u->hostname() == origin.host && !u->port_number()) {
      return true;
    }
  }
  return u->scheme() == "https" && (u->hostname() == host || u->hostname() == "www." + host) &&
         !u->port_number();
}

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::string_view line(std::string_view text, std::size_t& pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  const std::string_view out = text.substr(pos, end - pos);
  pos = std::min(end + 1, text.size());
  return out;
}

void check_envelope(std::string_view message, const shell::detail::Envelope& call) {
  bool exact = false;
  if (!fuzz::is_json(message, &exact)) fail("envelope read from text that is not JSON", message);
  if (call.payload.kind == shell::Payload::Kind::json && !shell::detail::is_json(call.payload.json)) {
    fail("payload not JSON to the shell", message);
  }
  // Numbers beyond a double: no tree of nlohmann's to compare the fields with.
  if (!exact) return;
  json tree = json::parse(message);
  if (!tree.is_object()) fail("envelope read from a value that is not an object", message);
  if (tree.value("cmd", json()) != call.cmd) fail("cmd differs", message);
  if (tree.value("key", json()) != call.key) fail("key differs", message);
  if (tree.value("callback", json()) != call.callback) fail("callback differs", message);
  if (tree.value("error", json()) != call.error) fail("error differs", message);
  if (call.payload.kind == shell::Payload::Kind::json) {
    const json payload = json::parse(call.payload.json, nullptr, false);
    if (payload.is_discarded() || !tree.contains("payload") || payload != tree["payload"]) {
      fail("payload differs", message);
    }
  } else if (!tree.contains("bytes") || !tree["bytes"].is_string()) {
    fail("bytes payload without a bytes field", message);
  }
}

void check_gate(std::string_view address, std::string_view label, const std::string& name) {
  const auto origin = shell::detail::decide_origin(address, served);
  const GateResult r = shell::detail::gate(checker(), name, label, label, origin);
  const bool builtin = name.starts_with(shell::builtin::prefix);
  const bool expected = name == shell::builtin::fetch_command ||
                        (granted_names().count(name) && label == "main" && granted_origin(address));
  if ((r.route != GateResult::Route::refused) != expected) {
    fail(expected ? "granted call refused" : "call let through", name + " from " +
                                                                     std::string(address));
  }
  if (r.route == GateResult::Route::refused) {
    if (r.message != "Command " + name + " not allowed by ACL") fail("refusal text", r.message);
    return;
  }
  if ((r.route == GateResult::Route::group) != builtin) fail("wrong route", name);
  if (name != shell::builtin::fetch_command && r.granted_by.empty()) fail("no granting entry", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  const std::string_view address = line(text, pos);
  const std::string_view label = line(text, pos);
  const std::string_view message = text.substr(pos);

  auto parsed = shell::detail::parse_envelope(message);
  if (auto* bad = std::get_if<shell::detail::MalformedCall>(&parsed)) {
    if (!bad->message.starts_with("invalid channel message: ")) fail("malformed text", bad->message);
    return 0;
  }
  const auto& call = std::get<shell::detail::Envelope>(parsed);
  check_envelope(message, call);
  check_gate(address, label, call.cmd);
  return 0;
}
