/*
 * RAII scopes over a Spooler's printer, document and page calls. Each static open or start makes
 * the spooler call and builds a wrapper only when that call succeeds, and each destructor makes
 * the matching end or close call. StartedDocument and StartedPage keep a pointer to their
 * OpenPrinter, so the printer must outlive them. A move clears the source's owns_ flag so that
 * only one object ends the scope.
 */
#include "spooler/spooler.h"

namespace spooler {

std::optional<OpenPrinter> OpenPrinter::open(Spooler& spooler, const std::string& name) {
  Handle handle = nullptr;
  // On failure no object exists, so no destructor will later call close_printer for a handle that
  // was never opened.
  if (!spooler.open_printer(name, handle)) return std::nullopt;
  return OpenPrinter(spooler, handle);
}

OpenPrinter::OpenPrinter(OpenPrinter&& other) noexcept
    : spooler_(other.spooler_), handle_(other.handle_) {
  other.owns_ = false;
}

OpenPrinter::~OpenPrinter() {
  // The result of close_printer is ignored, and a moved-from object skips the call, so each opened
  // handle is closed once.
  if (owns_) spooler_->close_printer(handle_);
}

std::optional<StartedDocument> StartedDocument::start(const OpenPrinter& printer,
                                                      const DocInfo& info) {
  if (!printer.spooler().start_doc(printer.handle(), info)) return std::nullopt;
  return StartedDocument(printer);
}

StartedDocument::StartedDocument(StartedDocument&& other) noexcept : printer_(other.printer_) {
  other.owns_ = false;
}

StartedDocument::~StartedDocument() {
  if (owns_) printer_->spooler().end_doc(printer_->handle());
}

std::optional<StartedPage> StartedPage::start(const OpenPrinter& printer) {
  if (!printer.spooler().start_page(printer.handle())) return std::nullopt;
  return StartedPage(printer);
}

StartedPage::StartedPage(StartedPage&& other) noexcept : printer_(other.printer_) {
  other.owns_ = false;
}

StartedPage::~StartedPage() {
  if (owns_) printer_->spooler().end_page(printer_->handle());
}

}  // namespace spooler
