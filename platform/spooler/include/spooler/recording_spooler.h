#pragma once
// A spooler double for tests: scripted printers, failures at any call, short writes; records
// every call and counts the handles it gave out and took back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "spooler/spooler.h"

namespace spooler {

enum class Call { open_printer, start_doc, start_page, write, end_page, end_doc, close_printer };

const char* call_name(Call call);

struct RecordedCall {
  Call call;
  std::string printer;                 // open_printer: the name asked for
  DocInfo doc;                         // start_doc
  const std::uint8_t* data = nullptr;  // write: the buffer handed over
  std::uint32_t count = 0;             // write: the byte count handed over
};

// What one write does: fail, or take `accept` of the bytes offered (all when unset).
struct WriteStep {
  bool ok = true;
  std::optional<std::uint32_t> accept;
};

class RecordingSpooler final : public Spooler {
 public:
  // --- script ---
  std::vector<PrinterRecord> printers;
  std::optional<std::string> default_name;  // the system default printer's name
  bool open_listed_only = false;            // open_printer fails for a name not listed
  std::set<Call> failing;                   // calls that report failure
  std::deque<WriteStep> writes;             // consumed one per write; then every write succeeds
  bool keep_bytes = true;                   // copy written bytes into `received`

  // --- record ---
  std::vector<RecordedCall> calls;
  std::vector<std::uint8_t> received;
  std::size_t list_calls = 0;
  std::size_t default_calls = 0;
  std::size_t opened = 0;
  std::size_t closed = 0;
  std::size_t bad_handle_uses = 0;  // a call on a handle that is not open

  std::vector<Call> call_sequence() const;
  std::size_t open_handles() const { return opened - closed; }

  bool open_printer(const std::string& name, Handle& handle) override;
  bool start_doc(Handle handle, const DocInfo& info) override;
  bool start_page(Handle handle) override;
  bool write(Handle handle, const std::uint8_t* data, std::uint32_t count,
             std::uint32_t& written) override;
  bool end_page(Handle handle) override;
  bool end_doc(Handle handle) override;
  bool close_printer(Handle handle) override;
  std::vector<PrinterRecord> list_printers() override;
  std::optional<PrinterRecord> find_default_printer() override;

 private:
  bool record(Call call, Handle handle);
  std::set<std::uintptr_t> live_;
  std::uintptr_t next_ = 1;
};

}  // namespace spooler
