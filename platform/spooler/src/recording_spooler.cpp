/*
 * Implements the test spooler. Every call is appended to calls, and all calls except open_printer
 * go through record, which also counts uses of handles that are not open. Handles are counters
 * cast to pointers and tracked in live_, which links open_printer and close_printer to the opened
 * and closed counts. Scripted failures come from failing and from the queue of writes.
 */
#include "spooler/recording_spooler.h"

#include <algorithm>

namespace spooler {

const char* call_name(Call call) {
  switch (call) {
    case Call::open_printer:
      return "open_printer";
    case Call::start_doc:
      return "start_doc";
    case Call::start_page:
      return "start_page";
    case Call::write:
      return "write";
    case Call::end_page:
      return "end_page";
    case Call::end_doc:
      return "end_doc";
    case Call::close_printer:
      return "close_printer";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::vector<Call> RecordingSpooler::call_sequence() const {
  std::vector<Call> out;
  out.reserve(calls.size());
  for (const auto& c : calls) out.push_back(c.call);
  return out;
}

bool RecordingSpooler::record(Call call, Handle handle) {
  calls.push_back(RecordedCall{call, {}, {}, nullptr, 0});
  // A handle that was never opened, or was already closed, counts here even if the call then fails
  // by script.
  if (!live_.contains(reinterpret_cast<std::uintptr_t>(handle))) ++bad_handle_uses;
  return !failing.contains(call);
}

bool RecordingSpooler::open_printer(const std::string& name, Handle& handle) {
  calls.push_back(RecordedCall{Call::open_printer, name, {}, nullptr, 0});
  // A scripted failure returns before any id is made, so the open handle count does not change.
  if (failing.contains(Call::open_printer)) return false;
  if (open_listed_only &&
      std::none_of(printers.begin(), printers.end(), [&](auto& p) { return p.name == name; })) {
    return false;
  }
  // Ids start at 1, so a handle given out is never null.
  const std::uintptr_t id = next_++;
  live_.insert(id);
  ++opened;
  handle = reinterpret_cast<Handle>(id);
  return true;
}

bool RecordingSpooler::start_doc(Handle handle, const DocInfo& info) {
  const bool ok = record(Call::start_doc, handle);
  // The DocInfo is kept even when the call is scripted to fail.
  calls.back().doc = info;
  return ok;
}

bool RecordingSpooler::start_page(Handle handle) { return record(Call::start_page, handle); }

bool RecordingSpooler::write(Handle handle, const std::uint8_t* data, std::uint32_t count,
                             std::uint32_t& written) {
  bool ok = record(Call::write, handle);
  calls.back().data = data;
  calls.back().count = count;
  std::uint32_t take = count;
  // The next step is used up even when the call already fails through failing. The accepted amount
  // is capped at count, so accept 10 with count 4 takes 4.
  if (!writes.empty()) {
    const WriteStep step = writes.front();
    writes.pop_front();
    ok = ok && step.ok;
    if (step.accept) take = std::min(*step.accept, count);
  }
  // On failure, written is left unchanged and no bytes are kept.
  if (!ok) return false;
  if (keep_bytes && take > 0) received.insert(received.end(), data, data + take);
  written = take;
  return true;
}

bool RecordingSpooler::end_page(Handle handle) { return record(Call::end_page, handle); }

bool RecordingSpooler::end_doc(Handle handle) { return record(Call::end_doc, handle); }

bool RecordingSpooler::close_printer(Handle handle) {
  const bool ok = record(Call::close_printer, handle);
  // A close releases the handle even when it reports failure, as the system's does.
  if (live_.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0) ++closed;
  return ok;
}

std::vector<PrinterRecord> RecordingSpooler::list_printers() {
  ++list_calls;
  // Returns the scripted list as it stands, with no filtering.
  return printers;
}

std::optional<PrinterRecord> RecordingSpooler::find_default_printer() {
  ++default_calls;
  if (!default_name) return std::nullopt;
  for (const auto& p : printers) {
    // Returns the first printer with the default name when several share it.
    if (p.name == *default_name) return p;
  }
  return std::nullopt;
}

}  // namespace spooler
