#pragma once
// Unicode identifier ranges for group names (":name"), generated from the
// Unicode Character Database by tools/gen_identifier_tables.py.

#include <span>

namespace urlpattern::detail {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

std::span<const CodePointRange> id_start_ranges();
std::span<const CodePointRange> id_continue_ranges();

}  // namespace urlpattern::detail
