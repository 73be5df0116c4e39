// Injected spooler faults across many jobs: every step of the raw job fails in turn, through the
// dispatcher as a page call reaches it, with data of random sizes. Each job must answer exactly
// once with its exact message, end every state it started, and keep no memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "spooler/recording_spooler.h"

// Blocks live in this program: the allocation functions count them.
namespace {
std::atomic<long long> live_blocks{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  ++live_blocks;
  return p;
}
void* counted_aligned(std::size_t size, std::align_val_t align) {
  const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
  if (size == 0) size = 1;
#ifdef _WIN32
  void* p = _aligned_malloc(size, a);
#else
  void* p = nullptr;
  if (posix_memalign(&p, a, size) != 0) p = nullptr;
#endif
  if (p == nullptr) throw std::bad_alloc();
  ++live_blocks;
  return p;
}
void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  --live_blocks;
  std::free(p);
}
void uncounted_aligned(void* p) noexcept {
  if (p == nullptr) return;
  --live_blocks;
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_aligned(size, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted_aligned(p); }

namespace {

using spooler::Call;
using spooler::RecordingSpooler;

const std::vector<Call> opened_only = {Call::open_printer};
const std::vector<Call> document_refused = {Call::open_printer, Call::start_doc,
                                            Call::close_printer};
const std::vector<Call> page_refused = {Call::open_printer, Call::start_doc, Call::start_page,
                                        Call::end_doc, Call::close_printer};
const std::vector<Call> all_seven = {Call::open_printer, Call::start_doc, Call::start_page,
                                     Call::write,        Call::end_page,  Call::end_doc,
                                     Call::close_printer};
// Two writes: a short one, then the rest.
const std::vector<Call> two_writes = {Call::open_printer, Call::start_doc, Call::start_page,
                                      Call::write,        Call::write,     Call::end_page,
                                      Call::end_doc,      Call::close_printer};

// One injected fault and what the page must see. `message` and `calls` are told the chosen
// printer's name and the data's size, since a short write of empty data is no fault.
struct Fault {
  const char* label;
  std::function<void(RecordingSpooler&)> inject;
  std::function<std::optional<std::string>(const std::string& printer, std::size_t size)> message;
  std::function<std::vector<Call>(std::size_t size)> calls;
};

std::optional<std::string> none(const std::string&, std::size_t) { return std::nullopt; }
std::optional<std::string> write_failed(const std::string&, std::size_t) {
  return "WritePrinter falló (no se enviaron los datos)";
}
std::function<std::vector<Call>(std::size_t)> always(const std::vector<Call>& calls) {
  return [calls](std::size_t) { return calls; };
}

const std::vector<Fault>& faults() {
  static const std::vector<Fault> table = {
      {"none", [](RecordingSpooler&) {}, none, always(all_seven)},
      {"open_printer", [](RecordingSpooler& s) { s.failing = {Call::open_printer}; },
       [](const std::string& p, std::size_t) {
         return "No se pudo abrir la impresora \"" + p + "\"";
       },
       always(opened_only)},
      {"start_doc", [](RecordingSpooler& s) { s.failing = {Call::start_doc}; },
       [](const std::string& p, std::size_t) {
         return "La impresora \"" + p + "\" no aceptó el trabajo (¿acepta RAW?)";
       },
       always(document_refused)},
      {"start_page", [](RecordingSpooler& s) { s.failing = {Call::start_page}; },
       [](const std::string&, std::size_t) { return std::string("StartPagePrinter falló"); },
       always(page_refused)},
      {"write", [](RecordingSpooler& s) { s.failing = {Call::write}; }, write_failed,
       always(all_seven)},
      {"write takes nothing", [](RecordingSpooler& s) { s.writes = {{true, 0}}; },
       [](const std::string& p, std::size_t size) {
         return size == 0 ? none(p, size) : write_failed(p, size);
       },
       always(all_seven)},
      {"short write, then a failed one",
       [](RecordingSpooler& s) { s.writes = {{true, 1}, {false, {}}}; },
       [](const std::string& p, std::size_t size) {
         return size <= 1 ? none(p, size) : write_failed(p, size);
       },
       [](std::size_t size) { return size <= 1 ? all_seven : two_writes; }},
      {"end_page", [](RecordingSpooler& s) { s.failing = {Call::end_page}; }, none,
       always(all_seven)},
      {"end_doc", [](RecordingSpooler& s) { s.failing = {Call::end_doc}; }, none,
       always(all_seven)},
      {"close_printer", [](RecordingSpooler& s) { s.failing = {Call::close_printer}; }, none,
       always(all_seven)},
      {"every ending call and the write",
       [](RecordingSpooler& s) {
         s.failing = {Call::write, Call::end_page, Call::end_doc, Call::close_printer};
       },
       write_failed, always(all_seven)},
  };
  return table;
}

// How the printer is chosen: named in the call, the default, the first listed, or none at all.
struct Choice {
  std::optional<std::string> printer;  // as the page sends it
  std::vector<std::string> installed;
  std::optional<std::string> default_name;
  std::optional<std::string> chosen;  // none: "No hay impresora disponible"
};

const std::vector<Choice> choices = {
    {"Caja \"1\" \\ ñ", {"Cocina"}, "Cocina", "Caja \"1\" \\ ñ"},
    {std::nullopt, {"Cocina", "Caja"}, "Caja", "Caja"},
    {" \t", {"Cocina", "Caja"}, std::nullopt, "Cocina"},
    {std::nullopt, {}, std::nullopt, std::nullopt},
};

std::string payload_of(const Choice& choice, const std::vector<std::uint8_t>& data) {
  std::string out = "{";
  if (choice.printer) out += "\"printer\":" + shell::json_string(*choice.printer) + ",";
  out += "\"data\":[";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(data[i]);
  }
  return out + "]}";
}

struct Answers {
  int count = 0;
  bool ok = false;
  std::string json;
};

TEST(InjectedFaults, EveryStepFailsInTurnAcrossTenThousandJobs) {
  constexpr int jobs = 10000;
  std::mt19937 random(20261216);
  // Sizes spread over orders of magnitude, empty included.
  std::uniform_int_distribution<int> magnitude(0, 14);
  std::uniform_int_distribution<int> byte(0, 255);

  const std::vector<Fault>& table = faults();
  const long long live_at_start = live_blocks.load();
  int failures_seen = 0;
  for (int job = 0; job < jobs && failures_seen < 20; ++job) {
    const Fault& fault = table[static_cast<std::size_t>(job) % table.size()];
    const Choice& choice = choices[static_cast<std::size_t>(job) / table.size() % choices.size()];
    const int bits = magnitude(random);
    const std::size_t size =
        bits == 0 ? 0 : std::uniform_int_distribution<std::size_t>(1, std::size_t{1} << bits)(random);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(byte(random));
    const std::string payload = payload_of(choice, data);

    // Everything the job makes lives in this scope; whatever of it outlives the scope was kept.
    std::string problem;
    const long long live_before = live_blocks.load();
    {
      RecordingSpooler s;
      for (const auto& name : choice.installed) s.printers.push_back({name});
      s.default_name = choice.default_name;
      fault.inject(s);
      Answers answers;
      auto state = std::make_shared<shell::ReplyHandle::State>();
      state->command = "imprimir_raw";
      state->send = [&answers](bool ok, std::string json) {
        ++answers.count;
        answers.ok = ok;
        answers.json = std::move(json);
      };
      shell::CommandCall call{"imprimir_raw", shell::Payload::from_json(payload), {},
                              {"main", "main"}, {}, shell::ReplyHandle(state)};
      const bool handled = zentrova::dispatch_command(std::move(call), s);
      state->dispatch_done = true;

      std::optional<std::string> message = "No hay impresora disponible";
      std::vector<Call> calls;
      if (choice.chosen) {
        message = fault.message(*choice.chosen, size);
        calls = fault.calls(size);
      }
      const bool received_prefix =
          s.received.size() <= data.size() &&
          std::equal(s.received.begin(), s.received.end(), data.begin());
      const bool exact =
          handled && answers.count == 1 && answers.ok == !message &&
          answers.json == (message ? shell::json_string(*message) : "null") &&
          s.call_sequence() == calls &&
          (!choice.chosen || s.calls.front().printer == *choice.chosen) &&
          s.opened == s.closed && s.bad_handle_uses == 0 &&
          (message ? received_prefix : s.received == data);
      if (!exact) {
        problem = "answered " + std::to_string(answers.count) + " time(s) with " + answers.json +
                  "; " + std::to_string(s.calls.size()) + " spooler calls (expected " +
                  std::to_string(calls.size()) + "); handles opened " +
                  std::to_string(s.opened) + ", closed " + std::to_string(s.closed) +
                  ", misused " + std::to_string(s.bad_handle_uses);
      }
    }
    const long long kept = live_blocks.load() - live_before;
    if (problem.empty() && kept != 0) problem = std::to_string(kept) + " blocks kept";
    if (!problem.empty()) {
      ++failures_seen;
      ADD_FAILURE() << "job " << job << ", fault " << fault.label << ", " << size
                    << " bytes: " << problem;
    }
  }
  EXPECT_EQ(failures_seen, 0);
  EXPECT_EQ(live_blocks.load(), live_at_start);
}

}  // namespace
