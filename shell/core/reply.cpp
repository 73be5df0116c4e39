#include "core/reply.h"

#include <cstdio>

#include "base/utf.h"
#include "core/json_run.h"
#include "shell/command.h"

namespace shell {

ReplyHandle& ReplyHandle::operator=(ReplyHandle&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

ReplyHandle::~ReplyHandle() { release(); }

void ReplyHandle::resolve(std::string json_value) {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  state_->send(true, std::move(json_value));
}

void ReplyHandle::reject(std::string json_value) {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  state_->send(false, std::move(json_value));
}

void ReplyHandle::reject_message(std::string_view message) { reject(json_string(message)); }

bool ReplyHandle::answered() const { return state_ && state_->answered; }

void ReplyHandle::release() {
  if (!state_) return;
  std::shared_ptr<State> state = std::move(state_);
  if (state->answered) return;
  if (state->dispatch_done) {
    // Kept past the handler's return and then let go: nobody else will answer.
    state->answered = true;
    state->send(false, json_string(detail::no_answer_message(state->command)));
  } else {
    state->dropped = true;
  }
}

std::string json_string(std::string_view text) {
  std::string out;
  // Room for the text as it is and a few escapes; pages never written are never touched.
  out.reserve(text.size() + text.size() / 8 + 16);
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    // Printable ASCII other than the quote and the backslash stands for itself: whole runs of it
    // are copied at once.
    const std::size_t run = detail::plain_json_run(text, pos);
    if (run > pos) {
      out.append(text.substr(pos, run - pos));
      pos = run;
      continue;
    }
    const char32_t cp = base::next_code_point(text, pos);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Line and paragraph separators end lines in older script engines.
      case 0x2028:
        out += "\\u2028";
        break;
      case 0x2029:
        out += "\\u2029";
        break;
      default:
        if (cp < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
          out += escape;
        } else {
          base::append_utf8(out, cp);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace detail {

std::string not_found_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string no_answer_message(std::string_view command) {
  return "Command " + std::string(command) + " ended without an answer";
}

}  // namespace detail
}  // namespace shell
