#pragma once
// Pattern strings as part lists: the pattern parser of the URL Pattern
// standard and the way back from a part list to a normalised pattern string.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace urlpattern::detail {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text, or the custom regular expression
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

using PartList = std::vector<Part>;

struct Options {
  char delimiter = 0;  // 0: none
  char prefix = 0;     // 0: none
  bool ignore_case = false;
};

inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', 0, false};
inline constexpr Options kPathnameOptions{'/', '/', false};

// Validates and encodes one piece of fixed text of a component.
using EncodingCallback = std::function<base::Result<std::string>(std::string_view)>;

base::Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                            const EncodingCallback& encode);

std::string generate_pattern_string(const PartList& parts, const Options& options);

std::string escape_pattern_string(std::string_view input);

}  // namespace urlpattern::detail
