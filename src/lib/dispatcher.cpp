#include "lib/dispatcher.h"

#include <memory>
#include <string>
#include <string_view>

#include "lib/raw_print_job.h"
#include "shell/args.h"

namespace zentrova {
namespace {

constexpr std::string_view list_command = "impresoras";
constexpr std::string_view print_command = "imprimir_raw";

// The payload is not looked at: the names of the printers, in the spooler's order, duplicates
// kept.
void list_printers(shell::CommandCall& call, spooler::Spooler& spooler) {
  std::string names = "[";
  for (const auto& printer : spooler.list_printers()) {
    if (names.size() > 1) names.push_back(',');
    names += shell::json_string(printer.name);
  }
  names.push_back(']');
  call.reply.resolve(std::move(names));
}

void print_raw(shell::CommandCall& call, spooler::Spooler& spooler) {
  // One reading of the payload serves both keys.
  shell::Arguments args(call.payload, {"data"});
  auto printer = args.optional_string(print_command, "printer");
  if (!printer) return call.reply.reject_message(printer.error().message);
  auto data = args.bytes(print_command, "data");
  if (!data) return call.reply.reject_message(data.error().message);
  const auto failure = run_raw_print_job(spooler, std::move(*printer), *data);
  if (failure) return call.reply.reject_message(*failure);
  call.reply.resolve("null");
}

}  // namespace

bool dispatch_command(shell::CommandCall call, spooler::Spooler& spooler) {
  if (call.command == list_command) {
    list_printers(call, spooler);
    return true;
  }
  if (call.command == print_command) {
    print_raw(call, spooler);
    return true;
  }
  return false;
}

shell::CommandHandler make_command_dispatcher() {
  // The system's spooler keeps no state of its own between calls.
  std::shared_ptr<spooler::Spooler> spooler = spooler::make_system_spooler();
  return [spooler](shell::CommandCall call) { return dispatch_command(std::move(call), *spooler); };
}

}  // namespace zentrova
