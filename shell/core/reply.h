#pragma once
// The shell's side of ReplyHandle: making a handle and answering what a handler left unanswered.

#include <memory>
#include <string>
#include <string_view>

#include "shell/command.h"

namespace shell::detail {

std::string not_found_message(std::string_view command);
std::string no_answer_message(std::string_view command);

// After the handler has returned: a handler that did not know the call, or that let its handle
// go unanswered, gets the call rejected now; a handle it kept answers later, exactly once.
// `not_found_name` is the name the "not found" text carries.
inline void finish_dispatch(ReplyHandle::State& state, bool known,
                            std::string_view not_found_name) {
  state.dispatch_done = true;
  if (state.answered) return;
  if (!known) {
    state.answered = true;
    state.send(false, json_string(not_found_message(not_found_name)));
  } else if (state.dropped) {
    state.answered = true;
    state.send(false, json_string(no_answer_message(state.command)));
  }
}

}  // namespace shell::detail
