#pragma once
// The print spooler as the program uses it: the seven calls of one raw job and the printer
// enumeration, behind one thin seam so that tests can script failures. The build picks the
// system's implementation (winspool on Windows, CUPS elsewhere); RecordingSpooler is the double.
//
// Text is UTF-8 here; an implementation that talks UTF-16 converts at its own edge.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spooler {

// An open printer, as the implementation knows it. Null means none.
using Handle = void*;

// Level-1 document information: a document name and a data type; the output file is always
// none, so the spooler sends the job to the printer.
struct DocInfo {
  std::string document_name;
  std::string data_type;
};

// One printer as the enumeration gives it; only its name is read.
struct PrinterRecord {
  std::string name;
  bool operator==(const PrinterRecord&) const = default;
};

// Each call returns its success test (the raw job reads only some of them). Every handle that
// open_printer gives out must be passed to close_printer exactly once.
class Spooler {
 public:
  virtual ~Spooler() = default;

  virtual bool open_printer(const std::string& name, Handle& handle) = 0;
  virtual bool start_doc(Handle handle, const DocInfo& info) = 0;
  virtual bool start_page(Handle handle) = 0;
  // Writes at most `count` bytes; `written` receives how many the spooler took.
  virtual bool write(Handle handle, const std::uint8_t* data, std::uint32_t count,
                     std::uint32_t& written) = 0;
  virtual bool end_page(Handle handle) = 0;
  virtual bool end_doc(Handle handle) = 0;
  virtual bool close_printer(Handle handle) = 0;

  // The local printers and printer connections, in the spooler's order; unnamed entries left
  // out. A failed enumeration gives the empty list. Asks afresh on every call.
  virtual std::vector<PrinterRecord> list_printers() = 0;
  // The first listed printer whose whole name is the system's default printer name; none when
  // no default is set or no listed printer bears it.
  virtual std::optional<PrinterRecord> find_default_printer() = 0;
};

// The system's spooler, chosen by the build.
std::unique_ptr<Spooler> make_system_spooler();

// Scoped states of one job. Each ends its state when it goes, whatever the call returns;
// declared in the order open, document, page, they end in the order page, document, printer.
class OpenPrinter {
 public:
  static std::optional<OpenPrinter> open(Spooler& spooler, const std::string& name);
  OpenPrinter(OpenPrinter&& other) noexcept;
  OpenPrinter& operator=(OpenPrinter&&) = delete;
  ~OpenPrinter();
  Handle handle() const { return handle_; }
  Spooler& spooler() const { return *spooler_; }

 private:
  OpenPrinter(Spooler& spooler, Handle handle) : spooler_(&spooler), handle_(handle) {}
  Spooler* spooler_;
  Handle handle_;
  bool owns_ = true;
};

class StartedDocument {
 public:
  static std::optional<StartedDocument> start(const OpenPrinter& printer, const DocInfo& info);
  StartedDocument(StartedDocument&& other) noexcept;
  StartedDocument& operator=(StartedDocument&&) = delete;
  ~StartedDocument();

 private:
  explicit StartedDocument(const OpenPrinter& printer) : printer_(&printer) {}
  const OpenPrinter* printer_;
  bool owns_ = true;
};

class StartedPage {
 public:
  static std::optional<StartedPage> start(const OpenPrinter& printer);
  StartedPage(StartedPage&& other) noexcept;
  StartedPage& operator=(StartedPage&&) = delete;
  ~StartedPage();

 private:
  explicit StartedPage(const OpenPrinter& printer) : printer_(&printer) {}
  const OpenPrinter* printer_;
  bool owns_ = true;
};

}  // namespace spooler
