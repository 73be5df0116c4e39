#include "lib/raw_print_job.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/utf.h"

namespace zentrova {
namespace {

constexpr std::string_view document_name = "Zentrova";
constexpr std::string_view data_type = "RAW";

// Empty, or only characters with the Unicode White_Space property.
bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!base::is_white_space(base::next_code_point(text, pos))) return false;
  }
  return true;
}

// The printer choice rule. A name given is used as it is, untrimmed and unchecked: the spooler
// decides whether it exists.
std::optional<std::string> choose_printer(spooler::Spooler& spooler,
                                          std::optional<std::string> printer) {
  if (printer && !is_blank(*printer)) return printer;
  if (auto found = spooler.find_default_printer()) return std::move(found->name);
  auto listed = spooler.list_printers();
  if (!listed.empty()) return std::move(listed.front().name);
  return std::nullopt;
}

// The write count is 32 bits wide, and a spooler may take fewer bytes than it is given: write
// until every byte is taken. A failed write, or one that takes nothing of a non-empty rest,
// loses data. Empty data is still one write, of zero bytes.
bool write_all(const spooler::OpenPrinter& printer, std::span<const std::uint8_t> data) {
  constexpr std::size_t max_count = std::numeric_limits<std::uint32_t>::max();
  std::size_t offset = 0;
  do {
    const auto count = static_cast<std::uint32_t>(std::min(data.size() - offset, max_count));
    std::uint32_t written = 0;
    if (!printer.spooler().write(printer.handle(), data.data() + offset, count, written)) {
      return false;
    }
    if (written == 0 && count > 0) return false;
    offset += std::min(written, count);
  } while (offset < data.size());
  return true;
}

std::string quoted(std::string_view name) {
  std::string out = "\"";
  out.append(name).append("\"");
  return out;
}

}  // namespace

std::optional<std::string> run_raw_print_job(spooler::Spooler& spooler,
                                             std::optional<std::string> printer,
                                             std::span<const std::uint8_t> data) {
  const std::optional<std::string> name = choose_printer(spooler, std::move(printer));
  if (!name) return "No hay impresora disponible";

  // Each scope ends its state on the way out, in the order page, document, printer, whatever
  // failed and whatever the ending calls return.
  const auto open = spooler::OpenPrinter::open(spooler, *name);
  if (!open) return "No se pudo abrir la impresora " + quoted(*name);
  const spooler::DocInfo info{std::string(document_name), std::string(data_type)};
  const auto document = spooler::StartedDocument::start(*open, info);
  if (!document) return "La impresora " + quoted(*name) + " no aceptó el trabajo (¿acepta RAW?)";
  const auto page = spooler::StartedPage::start(*open);
  if (!page) return "StartPagePrinter falló";
  if (!write_all(*open, data)) return "WritePrinter falló (no se enviaron los datos)";
  return std::nullopt;
}

}  // namespace zentrova
