// The spooler on Windows: winspool, text crossing as NUL-terminated UTF-16.
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "base/utf.h"
#include "spooler/spooler.h"

namespace spooler {
namespace {

// Mutable, NUL-terminated UTF-16 (some winspool calls take non-const strings).
std::wstring wide(std::string_view text) {
  const std::u16string u16 = base::utf8_to_utf16(text);
  return std::wstring(u16.begin(), u16.end());
}

std::string narrow(const wchar_t* text) {
  const auto* p = reinterpret_cast<const char16_t*>(text);
  return base::utf16_to_utf8(std::u16string_view(p));
}

// The local printers and connections as the spooler lists them, at level 2.
std::vector<std::wstring> enumerate_printer_names() {
  constexpr DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD returned = 0;
  // First ask for the size; printers added between the calls can make the buffer short, so
  // ask again a few times before giving up.
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned);
  for (int attempt = 0; attempt < 4 && needed > 0; ++attempt) {
    // The records come first in the buffer, their strings after: keep it aligned for them.
    std::vector<PRINTER_INFO_2W> buffer((needed + sizeof(PRINTER_INFO_2W) - 1) /
                                        sizeof(PRINTER_INFO_2W));
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(PRINTER_INFO_2W));
    if (EnumPrintersW(flags, nullptr, 2, bytes, size, &needed, &returned)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
      std::vector<std::wstring> names;
      for (DWORD i = 0; i < returned; ++i) {
        if (info[i].pPrinterName != nullptr && info[i].pPrinterName[0] != L'\0') {
          names.emplace_back(info[i].pPrinterName);
        }
      }
      return names;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) break;
  }
  return {};
}

std::optional<std::wstring> default_printer_name() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  name.resize(wcsnlen(name.c_str(), name.size()));
  return name;
}

class WinspoolSpooler final : public Spooler {
 public:
  bool open_printer(const std::string& name, Handle& handle) override {
    std::wstring wide_name = wide(name);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(wide_name.data(), &printer, nullptr)) return false;
    handle = printer;
    return true;
  }

  bool start_doc(Handle handle, const DocInfo& info) override {
    std::wstring document_name = wide(info.document_name);
    std::wstring data_type = wide(info.data_type);
    DOC_INFO_1W doc{};
    doc.pDocName = document_name.data();
    doc.pOutputFile = nullptr;
    doc.pDatatype = data_type.data();
    return StartDocPrinterW(handle, 1, reinterpret_cast<BYTE*>(&doc)) != 0;
  }

  bool start_page(Handle handle) override { return StartPagePrinter(handle) != 0; }

  bool write(Handle handle, const std::uint8_t* data, std::uint32_t count,
             std::uint32_t& written) override {
    // An empty write still hands over a valid buffer.
    static std::uint8_t empty = 0;
    void* buffer = const_cast<std::uint8_t*>(count == 0 || data == nullptr ? &empty : data);
    DWORD taken = 0;
    if (!WritePrinter(handle, buffer, count, &taken)) return false;
    written = taken;
    return true;
  }

  bool end_page(Handle handle) override { return EndPagePrinter(handle) != 0; }
  bool end_doc(Handle handle) override { return EndDocPrinter(handle) != 0; }
  bool close_printer(Handle handle) override { return ClosePrinter(handle) != 0; }

  std::vector<PrinterRecord> list_printers() override {
    std::vector<PrinterRecord> out;
    for (const auto& name : enumerate_printer_names()) out.push_back({narrow(name.c_str())});
    return out;
  }

  std::optional<PrinterRecord> find_default_printer() override {
    const auto wanted = default_printer_name();
    if (!wanted) return std::nullopt;
    // Compared unit for unit, before any conversion.
    for (const auto& name : enumerate_printer_names()) {
      if (name == *wanted) return PrinterRecord{narrow(name.c_str())};
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Spooler> make_system_spooler() { return std::make_unique<WinspoolSpooler>(); }

}  // namespace spooler
