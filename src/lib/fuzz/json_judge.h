#pragma once
// nlohmann::json as the independent judge of JSON text for the fuzz targets. It refuses numbers
// beyond a double (1e400), which RFC 8259 allows and the shell accepts. Such text is judged again
// with every run of digits outside strings cut short (two digits after an exponent mark, three
// elsewhere): that keeps the text's validity, a leading zero included, and makes every number
// finite.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fuzz {

inline std::string finite_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') in_string = true;
    if (c < '0' || c > '9') {
      out += c;
      ++i;
      continue;
    }
    std::size_t mark = out.size();
    while (mark > 0 && (out[mark - 1] == '+' || out[mark - 1] == '-')) --mark;
    const bool exponent = mark > 0 && (out[mark - 1] == 'e' || out[mark - 1] == 'E');
    const std::size_t keep = exponent ? 2 : 3;
    std::size_t run = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++run) {
      if (run < keep) out += text[i];
    }
  }
  return out;
}

// Whether text is one JSON value; `exact` tells whether nlohmann took the text as it is, so that
// its tree holds the text's own numbers.
inline bool is_json(std::string_view text, bool* exact = nullptr) {
  // nlohmann stops reading at a NUL byte; JSON text never holds one (nor does a JSON string).
  if (text.find('\0') != std::string_view::npos) {
    if (exact) *exact = false;
    return false;
  }
  const bool as_is = nlohmann::json::accept(text);
  if (exact) *exact = as_is;
  return as_is || nlohmann::json::accept(finite_numbers(text));
}

}  // namespace fuzz
