#pragma once
// The program's only handler of page commands: `impresoras` and `imprimir_raw`.

#include "shell/command.h"
#include "spooler/spooler.h"

namespace zentrova {

// Answers the call and says true when the name is one of the two commands; otherwise answers
// nothing and says false (the shell then answers "Command {} not found").
bool dispatch_command(shell::CommandCall call, spooler::Spooler& spooler);

// The handler installed in the shell: dispatch_command on the system's spooler.
shell::CommandHandler make_command_dispatcher();

}  // namespace zentrova
