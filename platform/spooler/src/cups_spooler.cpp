// The spooler on CUPS: one raw job per document, the bytes streamed unchanged to the queue.
#include <cups/cups.h>

#include <cstring>

#include "spooler/spooler.h"

namespace spooler {
namespace {

// One open printer: its own connection to the server and the job made on it.
struct CupsPrinter {
  std::string queue;  // the server's name for the destination
  http_t* http = nullptr;
  int job_id = 0;
  bool document_open = false;  // cupsStartDocument accepted, end_doc not yet called
  bool write_failed = false;
  bool finished = false;  // the server has the whole document
};

CupsPrinter* as_printer(Handle handle) { return static_cast<CupsPrinter*>(handle); }

struct Dests {
  cups_dest_t* list = nullptr;
  int count = 0;
  Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
  ~Dests() { cupsFreeDests(count, list); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
};

// Instances are option sets on a queue, not printers of their own.
bool is_printer(const cups_dest_t& dest) {
  return dest.instance == nullptr && dest.name != nullptr && dest.name[0] != '\0';
}

class CupsSpooler final : public Spooler {
 public:
  bool open_printer(const std::string& name, Handle& handle) override {
    // The server reads the name as a C string: up to its first NUL, like the Windows spooler.
    const char* wanted = name.c_str();
    if (wanted[0] == '\0') return false;  // an empty name would select the default
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (http == nullptr) return false;
    cups_dest_t* dest = cupsGetNamedDest(http, wanted, nullptr);
    if (dest == nullptr) {
      httpClose(http);
      return false;
    }
    auto* printer = new CupsPrinter{dest->name, http};
    cupsFreeDests(1, dest);
    handle = printer;
    return true;
  }

  bool start_doc(Handle handle, const DocInfo& info) override {
    CupsPrinter& p = *as_printer(handle);
    if (p.job_id != 0 || info.data_type != "RAW") return false;
    p.job_id = cupsCreateJob(p.http, p.queue.c_str(), info.document_name.c_str(), 0, nullptr);
    if (p.job_id == 0) return false;
    if (cupsStartDocument(p.http, p.queue.c_str(), p.job_id, info.document_name.c_str(),
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      return false;  // the job made is cancelled on close
    }
    p.document_open = true;
    return true;
  }

  // A raw stream has no page boundaries.
  bool start_page(Handle handle) override { return as_printer(handle)->document_open; }
  bool end_page(Handle handle) override { return as_printer(handle)->document_open; }

  // The server has a document only once it has answered its end: until then the bytes may be
  // in flight to a server that is going away, and a success told then could be a job lost. So
  // the write that carries the bytes also ends the document and succeeds only on the server's
  // answer; the document is then complete, and a second write cannot be added to it.
  bool write(Handle handle, const std::uint8_t* data, std::uint32_t count,
             std::uint32_t& written) override {
    CupsPrinter& p = *as_printer(handle);
    if (!p.document_open || p.write_failed || p.finished) return false;
    if (count > 0) {
      if (cupsWriteRequestData(p.http, reinterpret_cast<const char*>(data), count) !=
              HTTP_STATUS_CONTINUE ||
          cupsFinishDocument(p.http, p.queue.c_str()) != IPP_STATUS_OK) {
        p.write_failed = true;
        return false;
      }
      p.finished = true;
    }
    written = count;
    return true;
  }

  bool end_doc(Handle handle) override {
    CupsPrinter& p = *as_printer(handle);
    if (!p.document_open) return false;
    p.document_open = false;
    // After a failed write the document is incomplete: close cancels the job, so that no part
    // of the data is printed. The server keeps no empty document either ("No file in print
    // request"): a job without bytes is cancelled the same way, and nothing reaches the printer.
    return p.finished;
  }

  bool close_printer(Handle handle) override {
    CupsPrinter* p = as_printer(handle);
    if (p->job_id != 0 && !p->finished) {
      // The job's own connection may be mid-request; cancel over the default one.
      cupsCancelJob2(CUPS_HTTP_DEFAULT, p->queue.c_str(), p->job_id, 0);
    }
    httpClose(p->http);
    delete p;
    return true;
  }

  std::vector<PrinterRecord> list_printers() override {
    Dests dests;
    std::vector<PrinterRecord> out;
    for (int i = 0; i < dests.count; ++i) {
      if (is_printer(dests.list[i])) out.push_back(PrinterRecord{dests.list[i].name});
    }
    return out;
  }

  std::optional<PrinterRecord> find_default_printer() override {
    Dests dests;
    const char* default_name = nullptr;
    for (int i = 0; i < dests.count && default_name == nullptr; ++i) {
      if (dests.list[i].is_default) default_name = dests.list[i].name;
    }
    if (default_name == nullptr) return std::nullopt;
    for (int i = 0; i < dests.count; ++i) {
      if (is_printer(dests.list[i]) && std::strcmp(dests.list[i].name, default_name) == 0) {
        return PrinterRecord{dests.list[i].name};
      }
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Spooler> make_system_spooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace spooler
