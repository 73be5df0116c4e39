#pragma once
// Our own matcher for a component's part list: the part list (and the simple
// regular expressions of custom groups) compiled to a small program run by a
// breadth-first NFA simulation. Each step costs at most the program's size,
// so a match costs O(input length x program size) whatever the pattern, and
// no step recurses. Thread priorities follow the backtracking order of
// ECMAScript regular expressions, so the groups captured are the ones the
// standard's generated regular expression would give.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parts.h"

namespace urlpattern::detail {

struct Program;

class Matcher {
 public:
  // Fails on a custom regular expression that is invalid, or that uses what
  // our engine does not support ("unsupported regular expression").
  static base::Result<Matcher> compile(const PartList& parts, const Options& options);

  bool test(std::string_view input) const;

  // On a match, the values of capture groups 1 to group_count, in the
  // numbering of the standard's generated regular expression.
  std::optional<std::vector<std::optional<std::string>>> exec(std::string_view input,
                                                              std::size_t group_count) const;

 private:
  // prefix: fixed text then one unnamed-position full wildcard ("/*"), as common as the others.
  enum class Kind { match_all, exact, prefix, program };

  Kind kind_ = Kind::exact;
  // exact: the whole text (case-folded under ignore_case); prefix: the text before the wildcard.
  std::string exact_;
  bool ignore_case_ = false;
  std::shared_ptr<const Program> program_;
};

}  // namespace urlpattern::detail
