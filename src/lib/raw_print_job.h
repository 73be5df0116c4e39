#pragma once
// One raw print job: a block of bytes, unchanged, to one printer as one spooler document of data
// type "RAW" with one page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "spooler/spooler.h"

namespace zentrova {

// Picks the printer (the one named, else the default, else the first listed) and sends `data`.
// Gives nothing on success, or the Spanish message that says what failed.
std::optional<std::string> run_raw_print_job(spooler::Spooler& spooler,
                                             std::optional<std::string> printer,
                                             std::span<const std::uint8_t> data);

}  // namespace zentrova
