/*
 * Compiles the part list of one URL component into a matcher and runs it on component strings.
 * Simple part lists get a shortcut kind: match everything, exact text, or fixed text followed by a
 * wildcard. All other part lists go through PartListBuilder, which builds a Node tree and uses
 * RegexParser for custom regular-expression parts; Compiler then flattens the tree into a Program
 * that Vm runs. A single RegexContext carries the Program being filled and the capture numbering
 * across all parts of the component, so the set indices in nodes and the capture slots in
 * instructions all refer to that one Program. Capture n lives in slots 2(n-1) and 2(n-1)+1, and
 * Matcher::exec reads it back as groups[n-1].
 */
#include "matcher.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf.h"
#include "tokenizer.h"

namespace urlpattern::detail {

namespace {

// Largest Unicode code point; it is the upper end of every full or complemented CharSet.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// Marks a repeat with no upper bound in Node::max. parse_decimal saturates far below this value,
// so a counted bound can never equal it.
constexpr std::uint32_t kInfinite = std::numeric_limits<std::uint32_t>::max();
// Slot value for a position that was never saved, or was cleared by Op::clear. exec turns a group
// with either end unset into nullopt.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
// Bounds on what a custom regular expression may ask of the engine: nesting
// of groups and classes (the parser recurses on them), counted repetition,
// and the size of the program that counted repetition unrolls to.
constexpr int kMaxNesting = 32;
// Counts above this are refused as unsupported instead of being unrolled. parse_decimal saturates
// at one more than this, so "{99999}" reads as 1001 and is refused without overflow.
constexpr std::uint32_t kMaxRepeatCount = 1000;
// Checked only after each unrolled iteration of a counted repeat, so a program can pass this size
// by up to one iteration before it is refused.
constexpr std::size_t kMaxProgramSize = std::size_t{1} << 16;

// Error text for syntax that the ECMAScript grammar itself rejects.
const char kInvalid[] = "invalid regular expression";
// Error text for valid syntax that lies outside the engine's subset or over its bounds.
const char kUnsupported[] = "unsupported regular expression";

// Case folding of the ignoreCase option, reduced to what component strings
// can hold: canonicalised components are ASCII, and the two non-ASCII code
// points whose simple case folding is ASCII fold with them.
char32_t fold(char32_t cp) {
  // ASCII upper case folds by adding 32: 'Q' (0x51) becomes 'q' (0x71).
  if (cp >= U'A' && cp <= U'Z') return cp + (U'a' - U'A');
  // U+017F folds to "s" and U+212A folds to "k". Every other code point, lower case and other
  // scripts included, is returned unchanged.
  if (cp == 0x017F) return U's';
  if (cp == 0x212A) return U'k';
  return cp;
}

// The code points that ECMAScript's "." refuses without the s flag; Vm uses this check for
// Op::any.
bool is_line_terminator(char32_t cp) {
  return cp == U'\n' || cp == U'\r' || cp == 0x2028 || cp == 0x2029;
}

// Scans bytes without decoding them. The match_all and prefix shortcuts stand for ".*", so they
// use this to refuse the same line terminators that Op::any refuses.
bool has_line_terminator(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return true;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. The bound check keeps both following
    // bytes inside text.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

// Folds a string one code point at a time. The result can be shorter than text, since U+017F takes
// two bytes and "s" takes one.
std::string fold_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // next_code_point advances pos itself, so the loop needs no increment.
  for (std::size_t pos = 0; pos < text.size();) {
    base::append_utf8(out, fold(base::next_code_point(text, pos)));
  }
  return out;
}

// A set of code points as sorted, disjoint, non-adjacent ranges.
class CharSet {
 public:
  CharSet() = default;
  // A single inclusive range. Callers pass first <= last, so the set is already normalised.
  CharSet(char32_t first, char32_t last) { ranges_.push_back({first, last}); }

  // Every code point. A segment wildcard starts from this set before its delimiter is removed.
  static CharSet all() { return CharSet(0, kMaxCodePoint); }

  bool contains(char32_t cp) const {
    // upper_bound finds the first range that starts after cp, so only the range just before it can
    // hold cp. With ranges [0x30,0x39] and [0x41,0x5A], cp 0x46 lands after the second range and
    // lies inside it, while cp 0x40 lands after the first range and lies past its end.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cp,
                               [](char32_t c, const Range& r) { return c < r.first; });
    return it != ranges_.begin() && cp <= std::prev(it)->second;
  }

  // Re-sorts and merges after every addition, so the set stays normalised between calls.
  void add(char32_t first, char32_t last) {
    ranges_.push_back({first, last});
    normalize();
  }

  // Appends both range lists and lets normalize merge any overlaps.
  CharSet unite(const CharSet& other) const {
    CharSet out = *this;
    out.ranges_.insert(out.ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    out.normalize();
    return out;
  }

  // Walks the gaps between ranges: {[0x41,0x5A]} yields [0,0x40] and [0x5B,0x10FFFF]. The empty
  // set yields every code point.
  CharSet complement() const {
    CharSet out;
    char32_t next = 0;
    bool open = true;
    for (const Range& r : ranges_) {
      if (r.first > next) out.ranges_.push_back({next, r.first - 1});
      // A range that reaches the top leaves no tail gap. Stopping here keeps next from being
      // computed past kMaxCodePoint.
      if (r.second >= kMaxCodePoint) {
        open = false;
        break;
      }
      next = r.second + 1;
    }
    if (open) out.ranges_.push_back({next, kMaxCodePoint});
    return out;
  }

  CharSet intersect(const CharSet& other) const {
    CharSet out;
    // Two-pointer walk over both sorted lists. Each overlap of the current pair is kept, then the
    // range that ends first is dropped, because it cannot overlap anything further on in the other
    // list.
    std::size_t i = 0, j = 0;
    while (i < ranges_.size() && j < other.ranges_.size()) {
      const char32_t lo = std::max(ranges_[i].first, other.ranges_[j].first);
      const char32_t hi = std::min(ranges_[i].second, other.ranges_[j].second);
      if (lo <= hi) out.ranges_.push_back({lo, hi});
      if (ranges_[i].second < other.ranges_[j].second)
        ++i;
      else
        ++j;
    }
    return out;
  }

  // A minus B is computed as A and not B. Classes use this for "--", and segment wildcards use it
  // to remove the delimiter.
  CharSet subtract(const CharSet& other) const { return intersect(other.complement()); }

  // Adds every code point that folds like a member, so that the set can be
  // tested, complemented and combined without folding the input.
  void close_over_case() {
    // The ASCII letters in the set are shifted by 32 to add their other case.
    const CharSet upper = intersect(CharSet(U'A', U'Z'));
    const CharSet lower = intersect(CharSet(U'a', U'z'));
    for (const Range& r : upper.ranges_) ranges_.push_back({r.first + 32, r.second + 32});
    for (const Range& r : lower.ranges_) ranges_.push_back({r.first - 32, r.second - 32});
    // The members of each of these two folding trios are added together whenever any one of them
    // is present: "s", "S" and U+017F, or "k", "K" and U+212A.
    if (contains(U's') || contains(U'S') || contains(0x017F)) {
      ranges_.push_back({U's', U's'});
      ranges_.push_back({U'S', U'S'});
      ranges_.push_back({0x017F, 0x017F});
    }
    if (contains(U'k') || contains(U'K') || contains(0x212A)) {
      ranges_.push_back({U'k', U'k'});
      ranges_.push_back({U'K', U'K'});
      ranges_.push_back({0x212A, 0x212A});
    }
    normalize();
  }

 private:
  using Range = std::pair<char32_t, char32_t>;

  // Sorts by start, then merges each range into the previous one when it overlaps or touches it:
  // [0x41,0x43] and [0x44,0x46] become [0x41,0x46]. The + 1 is what merges adjacent ranges.
  void normalize() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<Range> merged;
    for (const Range& r : ranges_) {
      if (!merged.empty() && r.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges_ = std::move(merged);
  }

  // Sorted, disjoint, non-adjacent inclusive ranges; the empty set has no ranges.
  std::vector<Range> ranges_;
};

// ECMAScript \d: ASCII digits only.
CharSet digit_set() { return CharSet(U'0', U'9'); }

// ECMAScript \w: ASCII letters, digits and underscore. The ignoreCase closure is added later by
// the caller.
CharSet word_set() {
  CharSet s(U'0', U'9');
  s.add(U'A', U'Z');
  s.add(U'a', U'z');
  s.add(U'_', U'_');
  return s;
}

CharSet space_set() {
  // WhiteSpace and LineTerminator of ECMAScript.
  CharSet s(U'\t', U'\r');
  s.add(U' ', U' ');
  s.add(0xA0, 0xA0);
  s.add(0x1680, 0x1680);
  s.add(0x2000, 0x200A);
  s.add(0x2028, 0x2029);
  s.add(0x202F, 0x202F);
  s.add(0x205F, 0x205F);
  s.add(0x3000, 0x3000);
  s.add(0xFEFF, 0xFEFF);
  return s;
}

// begin and end are the "^" and "$" anchors. empty emits no instruction.
enum class NodeKind { empty, literal, set, any, concat, alternation, repeat, group, begin, end };

// One node of a regular-expression tree. Which fields matter depends on kind.
struct Node {
  NodeKind kind = NodeKind::empty;
  char32_t cp = 0;              // literal (already folded under ignore_case)
  std::uint32_t set = 0;        // set: index into Program::sets
  std::vector<Node> children;   // concat, alternation; repeat and group hold one
  std::uint32_t min = 0;        // repeat
  std::uint32_t max = 0;        // repeat; kInfinite for no bound
  bool greedy = true;           // repeat
  int capture = 0;              // group: capture number, 0 for a non-capturing group
  int first_inner_capture = 0;  // repeat: the captures inside, reset on each iteration
  // One past the last capture number inside the repeat. It equals first_inner_capture when the
  // repeat holds no captures.
  int end_inner_capture = 0;
};

Node make(NodeKind kind) {
  Node n;
  n.kind = kind;
  return n;
}

// Each iteration clears the capture range [first_capture, end_capture). Passing equal values means
// nothing is cleared.
Node make_repeat(Node child, std::uint32_t min, std::uint32_t max, bool greedy, int first_capture,
                 int end_capture) {
  Node n = make(NodeKind::repeat);
  n.children.push_back(std::move(child));
  n.min = min;
  n.max = max;
  n.greedy = greedy;
  n.first_inner_capture = first_capture;
  n.end_inner_capture = end_capture;
  return n;
}

// Capture 0 makes a non-capturing group, which only wraps its child.
Node make_group(int capture, Node child) {
  Node n = make(NodeKind::group);
  n.capture = capture;
  n.children.push_back(std::move(child));
  return n;
}

}  // namespace

// char_, set and any each consume one code point. split, jmp, save, clear, begin, end and fail
// move without consuming. match ends a thread with success.
enum class Op : std::uint8_t { char_, set, any, split, jmp, save, clear, begin, end, fail, match };

// add() sets next to the following instruction by default; emit_iteration may redirect it later.
struct Inst {
  Op op = Op::match;
  std::uint32_t x = 0;     // char_: code point; set: set index; split, jmp: target; save: slot;
                           // clear: first slot
  std::uint32_t y = 0;     // split: lower-priority target; clear: end slot
  std::uint32_t next = 0;  // char_, set, any: where a thread goes after the step
};

// The compiled form of one component. The instruction list ends with match, and set instructions
// index into sets. ignore_case tells Vm to fold the input before char_ comparisons; sets are
// already closed over case.
struct Program {
  std::vector<Inst> insts;
  std::vector<CharSet> sets;
  std::size_t capture_count = 0;
  bool ignore_case = false;
};

namespace {

// State shared by every custom regular expression of one component: they are
// parts of one generated regular expression, so they share its group
// numbering and its group names.
struct RegexContext {
  // Each CharSet goes into the program as its class is parsed, so set nodes hold indices rather
  // than sets.
  Program& program;
  // Capture numbers start at 1; their slot pairs are derived as 2(n-1) and 2(n-1)+1.
  int next_capture = 1;
  // Names of named groups across the whole component. A repeated name is invalid, just as it would
  // be within a single regular expression.
  std::vector<std::string> group_names;
};

// The subset of ECMAScript regular expressions (with the "v" flag) that our
// engine runs: literals and escapes, ".", classes with ranges, nested classes,
// intersection and subtraction, "\d\w\s" and their negations, groups
// (non-capturing, capturing, named), alternation, greedy and lazy
// quantifiers, "^" and "$". Lookaround, back references, word boundaries,
// Unicode properties, class strings and modifiers are refused.
class RegexParser {
 public:
  // ignore_case is taken from the program so that literals and sets are folded the same way Vm
  // folds the input.
  RegexParser(std::string_view source, RegexContext& context)
      : source_(source), context_(context), ignore_case_(context.program.ignore_case) {}

  // A parse that stops early, as at a stray ")", leaves input unread and is reported as invalid.
  base::Result<Node> parse() {
    auto node = parse_disjunction(0);
    if (!node) return node;
    if (pos_ != source_.size()) return fail(kInvalid);
    return node;
  }

 private:
  bool eof() const { return pos_ >= source_.size(); }
  // Returns '\0' past the end. Callers pair it with eof() where a real NUL byte could be meant.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }
  bool at(std::string_view text) const { return source_.substr(pos_).starts_with(text); }

  base::Error fail(const char* message) const { return base::Error{message}; }

  // depth counts the nesting of groups and classes. It is checked against kMaxNesting wherever a
  // group or class opens.
  base::Result<Node> parse_disjunction(int depth) {
    std::vector<Node> alternatives;
    while (true) {
      auto alternative = parse_alternative(depth);
      if (!alternative) return alternative;
      alternatives.push_back(std::move(*alternative));
      // Alternatives are separated by '|'. "a|" gives a second, empty concat, which matches the
      // empty string.
      if (peek() != '|' || eof()) break;
      ++pos_;
    }
    // A single alternative is returned as it is, without an alternation node.
    if (alternatives.size() == 1) return std::move(alternatives.front());
    Node n = make(NodeKind::alternation);
    n.children = std::move(alternatives);
    return n;
  }

  // Stops at '|' or ')' without consuming it; the enclosing disjunction or group decides whether
  // that is valid there.
  base::Result<Node> parse_alternative(int depth) {
    Node n = make(NodeKind::concat);
    while (!eof() && peek() != '|' && peek() != ')') {
      auto term = parse_term(depth);
      if (!term) return term;
      n.children.push_back(std::move(*term));
    }
    return n;
  }

  base::Result<Node> parse_term(int depth) {
    const char c = peek();
    // Anchors become nodes, but they cannot take a quantifier: "^*" is invalid.
    if (c == '^' || c == '$') {
      ++pos_;
      if (is_quantifier_start()) return fail(kInvalid);
      return make(c == '^' ? NodeKind::begin : NodeKind::end);
    }
    // Word boundaries and lookaround are assertions the engine does not have.
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) return fail(kUnsupported);
    if (at("(?=") || at("(?!") || at("(?<=") || at("(?<!")) return fail(kUnsupported);
    // The capture number before the atom and next_capture after it bracket the groups the atom
    // opens. A quantifier must clear those groups on each iteration.
    const int first_capture = context_.next_capture;
    auto atom = parse_atom(depth);
    if (!atom) return atom;
    if (!is_quantifier_start()) return atom;
    std::uint32_t min = 0, max = 0;
    switch (source_[pos_++]) {
      case '*':
        min = 0;
        max = kInfinite;
        break;
      case '+':
        min = 1;
        max = kInfinite;
        break;
      case '?':
        min = 0;
        max = 1;
        break;
      // Handles {n}, {n,} and {n,m}; "{2,}" gives min 2 and max kInfinite.
      default: {  // '{'
        auto low = parse_decimal();
        if (!low) return fail(kInvalid);
        min = max = *low;
        if (peek() == ',') {
          ++pos_;
          if (peek() == '}') {
            max = kInfinite;
          } else {
            auto high = parse_decimal();
            if (!high) return fail(kInvalid);
            max = *high;
          }
        }
        if (peek() != '}') return fail(kInvalid);
        ++pos_;
        // Reversed bounds such as "{3,2}" are a syntax error.
        if (max != kInfinite && min > max) return fail(kInvalid);
        // Both bounds are checked, so "{0,5000}" is refused even though its minimum is zero.
        if (min > kMaxRepeatCount || (max != kInfinite && max > kMaxRepeatCount)) {
          return fail(kUnsupported);
        }
      }
    }
    // A trailing '?' after any quantifier makes it lazy: "*?" prefers fewer iterations.
    bool greedy = true;
    if (peek() == '?' && !eof()) {
      ++pos_;
      greedy = false;
    }
    return make_repeat(std::move(*atom), min, max, greedy, first_capture, context_.next_capture);
  }

  bool is_quantifier_start() const {
    if (eof()) return false;
    const char c = peek();
    return c == '*' || c == '+' || c == '?' || c == '{';
  }

  // Digits of a counted quantifier; counts past our bound saturate.
  std::optional<std::uint32_t> parse_decimal() {
    // At least one digit is needed, so "{,3}" is invalid.
    if (eof() || peek() < '0' || peek() > '9') return std::nullopt;
    std::uint32_t value = 0;
    while (!eof() && peek() >= '0' && peek() <= '9') {
      // Saturating at every step keeps value at 1001 or below, with no overflow however many
      // digits follow.
      value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(peek() - '0'),
                                      kMaxRepeatCount + 1);
      ++pos_;
    }
    return value;
  }

  // A quantifier or closing bracket where an atom should start is a syntax error. Any other
  // character is a literal code point.
  base::Result<Node> parse_atom(int depth) {
    const char c = peek();
    switch (c) {
      case '.':
        ++pos_;
        return make(NodeKind::any);
      case '(':
        return parse_group(depth);
      case '[': {
        auto set = parse_class(depth);
        if (!set) return set.error();
        return set_node(std::move(*set));
      }
      case '\\':
        return parse_atom_escape();
      case '*':
      case '+':
      case '?':
      case '{':
      case '}':
      case ']':
      case ')':
      case '|':
        return fail(kInvalid);
      default:
        break;
    }
    // next_code_point reads a whole UTF-8 sequence, so a non-ASCII literal becomes one node.
    return literal_node(base::next_code_point(source_, pos_));
  }

  // Literals are folded here and the input is folded in Vm, so under ignoreCase char_ can compare
  // by plain equality.
  Node literal_node(char32_t cp) const {
    Node n = make(NodeKind::literal);
    n.cp = ignore_case_ ? fold(cp) : cp;
    return n;
  }

  // The set is moved into the shared program, and the node keeps only its index.
  Node set_node(CharSet set) const {
    Node n = make(NodeKind::set);
    n.set = static_cast<std::uint32_t>(context_.program.sets.size());
    context_.program.sets.push_back(std::move(set));
    return n;
  }

  base::Result<Node> parse_group(int depth) {
    // This bound keeps the recursive descent within kMaxNesting levels.
    if (depth + 1 > kMaxNesting) return fail(kUnsupported);
    ++pos_;  // (
    int capture = 0;
    if (peek() == '?') {
      ++pos_;
      if (peek() == ':') {
        ++pos_;
      } else if (peek() == '<') {
        ++pos_;
        auto name = parse_group_name();
        if (!name) return name.error();
        // The name is checked against every name seen in the component, not only in this
        // expression.
        for (const std::string& seen : context_.group_names) {
          if (seen == *name) return fail(kInvalid);
        }
        context_.group_names.push_back(std::move(*name));
        // A named group captures, and it is numbered in order of its opening parenthesis, like a
        // plain group.
        capture = context_.next_capture++;
      } else if (peek() == 'i' || peek() == 'm' || peek() == 's' || peek() == '-') {
        return fail(kUnsupported);  // modifiers
      } else {
        return fail(kInvalid);
      }
    } else {
      capture = context_.next_capture++;
    }
    auto body = parse_disjunction(depth + 1);
    if (!body) return body;
    // A group still open at the end of the input, or closed by anything but ")", is invalid.
    if (peek() != ')' || eof()) return fail(kInvalid);
    ++pos_;
    return make_group(capture, std::move(*body));
  }

  base::Result<std::string> parse_group_name() {
    std::string name;
    bool first = true;
    while (!eof() && peek() != '>') {
      if (peek() == '\\') return fail(kUnsupported);  // escapes in names
      const char32_t cp = base::next_code_point(source_, pos_);
      // The first code point is checked with first set to true and the rest with it false. A name
      // that fails either check makes the group invalid.
      if (!is_valid_name_code_point(cp, first)) return fail(kInvalid);
      base::append_utf8(name, cp);
      first = false;
    }
    // An empty name, as in "(?<>", or a missing ">" is invalid.
    if (eof() || name.empty()) return fail(kInvalid);
    ++pos_;  // >
    return name;
  }

  // Under ignoreCase the base set is closed over case before it is complemented, so \W leaves out
  // both cases of every ASCII letter and also U+017F and U+212A.
  std::optional<CharSet> class_escape(char c) const {
    CharSet s;
    switch (c) {
      case 'd':
      case 'D':
        s = digit_set();
        break;
      case 'w':
      case 'W':
        s = word_set();
        break;
      case 's':
      case 'S':
        s = space_set();
        break;
      default:
        return std::nullopt;
    }
    if (ignore_case_) s.close_over_case();
    if (c == 'D' || c == 'W' || c == 'S') s = s.complement();
    return s;
  }

  // The characters that an identity escape may name; callers add '/' where it is allowed.
  static bool is_syntax_character(char c) {
    return std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly the given number of hex digits, or nothing. pos_ moves only on success.
  std::optional<std::uint32_t> parse_hex(std::size_t digits) {
    if (pos_ + digits > source_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int v = hex_value(source_[pos_ + i]);
      if (v < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(v);
    }
    pos_ += digits;
    return value;
  }

  // CharacterEscape after the backslash (already consumed), "u" and "x"
  // included; nullopt when the escape is not one.
  std::optional<char32_t> parse_character_escape() {
    // Both callers have already checked that a character follows the backslash.
    const char c = source_[pos_++];
    switch (c) {
      case 'f':
        return U'\f';
      case 'n':
        return U'\n';
      case 'r':
        return U'\r';
      case 't':
        return U'\t';
      case 'v':
        return U'\v';
      case 'c': {
        const char letter = peek();
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
          ++pos_;
          // The value is the letter modulo 32: "\cJ" is 74 % 32 = 10, a line feed.
          return static_cast<char32_t>(letter % 32);
        }
        return std::nullopt;
      }
      case '0':
        // "\0" followed by a digit would be a legacy octal escape, which this grammar rejects.
        if (peek() >= '0' && peek() <= '9') return std::nullopt;
        return U'\0';
      case 'x': {
        auto v = parse_hex(2);
        if (!v) return std::nullopt;
        return static_cast<char32_t>(*v);
      }
      case 'u':
        return parse_unicode_escape();
      default:
        // Only syntax characters and '/' may be escaped as themselves, so "\a" is invalid.
        if (is_syntax_character(c) || c == '/') return static_cast<char32_t>(c);
        return std::nullopt;
    }
  }

  std::optional<char32_t> parse_unicode_escape() {
    if (peek() == '{') {
      ++pos_;
      std::uint32_t value = 0;
      std::size_t count = 0;
      while (!eof() && hex_value(peek()) >= 0) {
        value = value * 16 + static_cast<std::uint32_t>(hex_value(peek()));
        if (value > kMaxCodePoint) return std::nullopt;
        ++pos_;
        ++count;
      }
      if (count == 0 || peek() != '}') return std::nullopt;
      ++pos_;
      return static_cast<char32_t>(value);
    }
    auto lead = parse_hex(4);
    if (!lead) return std::nullopt;
    if (*lead >= 0xD800 && *lead <= 0xDBFF && at("\\u")) {
      const std::size_t save = pos_;
      pos_ += 2;
      auto trail = parse_hex(4);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        return static_cast<char32_t>(0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00));
      }
      pos_ = save;
    }
    return static_cast<char32_t>(*lead);
  }

  // Tries class escapes first, then the refused escapes, then character escapes, since "\d" and
  // "\1" are not character escapes.
  base::Result<Node> parse_atom_escape() {
    ++pos_;  // backslash
    if (eof()) return fail(kInvalid);
    const char c = peek();
    if (auto set = class_escape(c)) {
      ++pos_;
      return set_node(std::move(*set));
    }
    if ((c >= '1' && c <= '9') || c == 'k') return fail(kUnsupported);  // back references
    if (c == 'p' || c == 'P') return fail(kUnsupported);                // Unicode properties
    auto cp = parse_character_escape();
    if (!cp) return fail(kInvalid);
    return literal_node(*cp);
  }

  // A ClassSetCharacter of the "v" flag.
  base::Result<char32_t> parse_class_set_character() {
    if (eof()) return fail(kInvalid);
    const char c = peek();
    if (c == '\\') {
      ++pos_;
      if (eof()) return fail(kInvalid);
      const char e = peek();
      // Inside a class, "\b" is the backspace character, not a word boundary.
      if (e == 'b') {
        ++pos_;
        return U'\b';
      }
      // Class-set reserved punctuators may be escaped to stand for themselves.
      if (std::string_view("&-!#%,:;<=>@`~").find(e) != std::string_view::npos) {
        ++pos_;
        return static_cast<char32_t>(e);
      }
      auto cp = parse_character_escape();
      if (!cp) return fail(kInvalid);
      return *cp;
    }
    // These characters must be escaped to appear inside a v-mode class.
    if (std::string_view("()[]{}/-\\|").find(c) != std::string_view::npos) return fail(kInvalid);
    if (std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos && peek(1) == c) {
      return fail(kInvalid);  // reserved double punctuator
    }
    return base::next_code_point(source_, pos_);
  }

  // One member of a class: a nested class, a class escape, a character, or
  // (when allowed) a range. Sets come back closed over case when needed.
  base::Result<CharSet> parse_class_operand(int depth, bool allow_range, bool* was_range) {
    *was_range = false;
    // A nested class counts as one operand, with its own negation and operators.
    if (peek() == '[') return parse_class(depth);
    if (peek() == '\\') {
      // peek(1) past the end is '\0', which class_escape rejects. A trailing "\" therefore falls
      // through to parse_class_set_character and fails there.
      if (auto set = class_escape(peek(1))) {
        pos_ += 2;
        return std::move(*set);
      }
      // Unicode properties and "\q{...}" class strings are refused.
      if (peek(1) == 'p' || peek(1) == 'P' || peek(1) == 'q') return fail(kUnsupported);
    }
    auto first = parse_class_set_character();
    if (!first) return first.error();
    CharSet set(*first, *first);
    // "a--b" is a subtraction, not a range, so a '-' followed by a second '-' is left for the
    // caller.
    if (peek() == '-' && peek(1) != '-') {
      // Operands of a set operation may not be ranges: "[a&&b-c]" is invalid.
      if (!allow_range) return fail(kInvalid);
      ++pos_;
      // A range must end in a single character, so "[a-\d]" and "[a-[b]]" are invalid.
      if (peek() == '[' || (peek() == '\\' && class_escape(peek(1)))) return fail(kInvalid);
      auto last = parse_class_set_character();
      if (!last) return last.error();
      // A reversed range such as "[z-a]" is invalid.
      if (*last < *first) return fail(kInvalid);
      set = CharSet(*first, *last);
      *was_range = true;
    }
    // A range is closed over case after it is built, so under ignoreCase "[a-c]" also takes "A"
    // through "C".
    if (ignore_case_) set.close_over_case();
    return set;
  }

  base::Result<CharSet> parse_class(int depth) {
    if (depth + 1 > kMaxNesting) return fail(kUnsupported);
    ++pos_;  // [
    const bool negate = peek() == '^' && !eof();
    if (negate) ++pos_;
    CharSet result;
    // An empty class "[]" leaves result empty and matches nothing; "[^]" complements that to every
    // code point.
    if (peek() != ']' || eof()) {
      bool was_range = false;
      auto first = parse_class_operand(depth + 1, true, &was_range);
      if (!first) return first;
      result = std::move(*first);
      // The first operator decides the kind of class: all intersections, all subtractions, or a
      // plain union. A second, different operator leaves the loop at a character that is not ']',
      // so the class fails below.
      if (at("&&") || at("--")) {
        // A range as the first operand of an operator is invalid, as in "[a-c&&b]".
        if (was_range) return fail(kInvalid);
        const std::string_view op = at("&&") ? "&&" : "--";
        while (at(op)) {
          pos_ += 2;
          // "&&&" is invalid.
          if (op == "&&" && peek() == '&') return fail(kInvalid);
          auto operand = parse_class_operand(depth + 1, false, &was_range);
          if (!operand) return operand;
          // Operators apply from left to right: "[\w--a--b]" removes "a" and then "b".
          result = op == "&&" ? result.intersect(*operand) : result.subtract(*operand);
        }
      } else {
        while (!eof() && peek() != ']') {
          // An operator after a union has begun, as in "[ab&&c]", is invalid.
          if (at("&&") || at("--")) return fail(kInvalid);
          auto operand = parse_class_operand(depth + 1, true, &was_range);
          if (!operand) return operand;
          result = result.unite(*operand);
        }
      }
    }
    if (eof() || peek() != ']') return fail(kInvalid);
    ++pos_;
    // Negation applies to the finished set, so "[^a-c]" complements the whole union.
    return negate ? result.complement() : result;
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  RegexContext& context_;
  bool ignore_case_;
};

// Builds the tree of the regular expression that the standard generates
// from a part list, without going through its text.
class PartListBuilder {
 public:
  PartListBuilder(const Options& options, RegexContext& context)
      : options_(options), context_(context) {}

  // Anchoring with begin and end makes a component match only as a whole string.
  base::Result<Node> build(const PartList& parts) {
    Node root = make(NodeKind::concat);
    root.children.push_back(make(NodeKind::begin));
    for (const Part& part : parts) {
      if (part.type == PartType::fixed_text) {
        // Plain fixed text adds one literal per code point, with no group.
        if (part.modifier == Modifier::none) {
          append_literals(root, part.value);
        } else {
          // (?:<fixed text>)<modifier>
          Node text = make(NodeKind::concat);
          append_literals(text, part.value);
          root.children.push_back(apply_modifier(std::move(text), part.modifier, 0, 0));
        }
        continue;
      }
      // The part's own capture takes its number before the regexp value is parsed, which follows
      // the left-to-right order of opening parentheses. inner_first and inner_end bracket the
      // captures opened inside the value.
      const int capture = context_.next_capture++;
      const int inner_first = context_.next_capture;
      auto value = regexp_value(part);
      if (!value) return value;
      const int inner_end = context_.next_capture;
      const bool repeating =
          part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
      if (part.prefix.empty() && part.suffix.empty()) {
        // For "?", the group sits inside the repeat, and the repeat clears [capture, inner_end),
        // so a part that is left out also leaves its group unset.
        if (!repeating) {
          // (<regexp value>)<modifier>
          root.children.push_back(apply_modifier(make_group(capture, std::move(*value)),
                                                 part.modifier, capture, inner_end));
        } else {
          // ((?:<regexp value>)<modifier>)
          root.children.push_back(make_group(
              capture, apply_modifier(std::move(*value), part.modifier, inner_first, inner_end)));
        }
        continue;
      }
      // Prefix and suffix, such as the "/" before an optional group, are literals outside the
      // capture, and the modifier covers them too.
      if (!repeating) {
        // (?:<prefix>(<regexp value>)<suffix>)<modifier>
        Node inner = make(NodeKind::concat);
        append_literals(inner, part.prefix);
        inner.children.push_back(make_group(capture, std::move(*value)));
        append_literals(inner, part.suffix);
        root.children.push_back(
            apply_modifier(std::move(inner), part.modifier, capture, inner_end));
        continue;
      }
      // (?:<prefix>((?:<regexp value>)(?:<suffix><prefix>(?:<regexp value>))*)<suffix>)?
      // with the final "?" only for zero-or-more.
      const int again_first = context_.next_capture;
      auto again = regexp_value(part);
      if (!again) return again;
      const int again_end = context_.next_capture;
      // Each value after the first is preceded by the suffix and then the prefix. With prefix "/"
      // and no suffix, the text "/a/b" gives the group "a/b".
      Node separator_and_value = make(NodeKind::concat);
      append_literals(separator_and_value, part.suffix);
      append_literals(separator_and_value, part.prefix);
      separator_and_value.children.push_back(std::move(*again));
      Node values = make(NodeKind::concat);
      values.children.push_back(std::move(*value));
      values.children.push_back(
          make_repeat(std::move(separator_and_value), 0, kInfinite, true, again_first, again_end));
      Node inner = make(NodeKind::concat);
      append_literals(inner, part.prefix);
      inner.children.push_back(make_group(capture, std::move(values)));
      append_literals(inner, part.suffix);
      // Zero-or-more makes the whole prefix, group and suffix optional, clearing every capture
      // from the part's own through the second copy's.
      if (part.modifier == Modifier::zero_or_more) {
        root.children.push_back(make_repeat(std::move(inner), 0, 1, true, capture, again_end));
      } else {
        root.children.push_back(std::move(inner));
      }
    }
    root.children.push_back(make(NodeKind::end));
    return root;
  }

 private:
  base::Result<Node> regexp_value(const Part& part) {
    Program& program = context_.program;
    switch (part.type) {
      case PartType::segment_wildcard: {
        // [^<delimiter>]+?
        CharSet set = CharSet::all();
        // A delimiter of 0 means there is none, and the wildcard then takes every code point.
        if (options_.delimiter) {
          // Casting through unsigned char keeps a delimiter byte of 0x80 or above from
          // sign-extending into a huge code point.
          const auto d = static_cast<char32_t>(static_cast<unsigned char>(options_.delimiter));
          set = set.subtract(CharSet(d, d));
        }
        Node n = make(NodeKind::set);
        n.set = static_cast<std::uint32_t>(program.sets.size());
        program.sets.push_back(std::move(set));
        // Lazy, like "+?": min 1, no upper bound, greedy false, and no captures to clear.
        return make_repeat(std::move(n), 1, kInfinite, false, 0, 0);
      }
      case PartType::full_wildcard:
        // .*
        return make_repeat(make(NodeKind::any), 0, kInfinite, true, 0, 0);
      case PartType::regexp: {
        auto node = RegexParser(part.value, context_).parse();
        if (!node) return node;
        // Capture 0 makes this a non-capturing wrapper, which emit_group lays out as just its
        // child.
        return make_group(0, std::move(*node));
      }
      // Fixed text has no regexp value. build handles fixed text before it calls here, so reaching
      // this case reports invalid.
      case PartType::fixed_text:
        break;
    }
    return base::Error{kInvalid};
  }

  void append_literals(Node& concat, std::string_view text) const {
    for (std::size_t pos = 0; pos < text.size();) {
      Node n = make(NodeKind::literal);
      const char32_t cp = base::next_code_point(text, pos);
      // Folded with the same fold as RegexParser literals and Vm input, so fixed text compares
      // correctly under ignoreCase.
      n.cp = options_.ignore_case ? fold(cp) : cp;
      concat.children.push_back(std::move(n));
    }
  }

  // Modifier none returns the node unchanged; the capture range matters only to the repeats.
  static Node apply_modifier(Node node, Modifier modifier, int first_capture, int end_capture) {
    switch (modifier) {
      case Modifier::optional:
        return make_repeat(std::move(node), 0, 1, true, first_capture, end_capture);
      case Modifier::zero_or_more:
        return make_repeat(std::move(node), 0, kInfinite, true, first_capture, end_capture);
      case Modifier::one_or_more:
        return make_repeat(std::move(node), 1, kInfinite, true, first_capture, end_capture);
      case Modifier::none:
        break;
    }
    return node;
  }

  const Options& options_;
  RegexContext& context_;
};

// Tree to program. Recursion follows the tree, whose depth the parsers bound.
class Compiler {
 public:
  explicit Compiler(Program& program) : program_(program) {}

  // Emits instructions in tree order. An error can only come from emit_repeat's size bound.
  base::Result<void> emit(const Node& node) {
    switch (node.kind) {
      case NodeKind::empty:
        return {};
      case NodeKind::literal:
        add(Op::char_, node.cp);
        return {};
      case NodeKind::set:
        add(Op::set, node.set);
        return {};
      case NodeKind::any:
        add(Op::any);
        return {};
      case NodeKind::begin:
        add(Op::begin);
        return {};
      case NodeKind::end:
        add(Op::end);
        return {};
      // A concat with no children emits nothing and matches the empty string.
      case NodeKind::concat:
        for (const Node& child : node.children) {
          if (auto r = emit(child); !r) return r;
        }
        return {};
      case NodeKind::alternation:
        return emit_alternation(node);
      case NodeKind::group:
        return emit_group(node);
      case NodeKind::repeat:
        return emit_repeat(node);
    }
    return {};
  }

 private:
  std::uint32_t pc() const { return static_cast<std::uint32_t>(program_.insts.size()); }

  // Appends an instruction whose next is the instruction after it, and returns its index so that
  // jumps and splits can be patched later.
  std::uint32_t add(Op op, std::uint32_t x = 0, std::uint32_t y = 0) {
    program_.insts.push_back(Inst{op, x, y, pc() + 1});
    return pc() - 1;
  }

  // For n alternatives this emits n-1 splits. Each split prefers the alternative at pc+1 and falls
  // through y to the next split, which is patched in once the alternative is laid out. Every
  // alternative but the last ends in a jmp that is patched to the common end.
  base::Result<void> emit_alternation(const Node& node) {
    std::vector<std::uint32_t> to_end;
    for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
      const std::uint32_t split = add(Op::split, pc() + 1);
      if (auto r = emit(node.children[i]); !r) return r;
      to_end.push_back(add(Op::jmp));
      program_.insts[split].y = pc();
    }
    if (auto r = emit(node.children.back()); !r) return r;
    for (std::uint32_t j : to_end) program_.insts[j].x = pc();
    return {};
  }

  base::Result<void> emit_group(const Node& node) {
    if (node.capture == 0) return emit(node.children.front());
    // Capture n owns slot 2(n-1) for its start and 2(n-1)+1 for its end, so capture 3 saves into
    // slots 4 and 5.
    const auto slot = static_cast<std::uint32_t>(2 * (node.capture - 1));
    add(Op::save, slot);
    if (auto r = emit(node.children.front()); !r) return r;
    add(Op::save, slot + 1);
    return {};
  }

  // One iteration of a repeat. An optional iteration that matches nothing
  // fails in ECMAScript, which shows in the groups inside it ("(.*)?" on ""
  // leaves its group unset). Where that can happen, the body is laid out
  // twice: a first copy, entered with nothing consumed, whose end fails and
  // whose consuming steps continue in the second, ordinary copy. The state
  // "nothing consumed yet" is then part of the program counter, so threads
  // stay comparable by program counter alone.
  base::Result<void> emit_iteration(const Node& node, bool optional) {
    // Each iteration starts with the captures inside it unset, as in ECMAScript.
    const bool has_captures = node.end_inner_capture > node.first_inner_capture;
    if (has_captures) {
      add(Op::clear, static_cast<std::uint32_t>(2 * (node.first_inner_capture - 1)),
          static_cast<std::uint32_t>(2 * (node.end_inner_capture - 1)));
    }
    const Node& body = node.children.front();
    // The doubled layout is needed only when an optional iteration has captures and can match
    // empty; in every other case one copy is enough.
    if (!optional || !has_captures || !nullable(body)) return emit(body);
    const std::uint32_t first = pc();
    if (auto r = emit(body); !r) return r;
    // Reaching the end of the first copy means the iteration consumed nothing, so that thread dies
    // here.
    add(Op::fail);
    // shift is the length of the first copy including fail, so at + shift is the twin of at in the
    // second copy.
    const std::uint32_t shift = pc() - first;
    if (auto r = emit(body); !r) return r;
    // Each consuming instruction of the first copy continues where its twin would. Jumps and
    // splits stay inside the first copy, which is still the state where nothing has been consumed.
    for (std::uint32_t at = first; at + 1 < first + shift; ++at) {
      Inst& inst = program_.insts[at];
      if (inst.op == Op::char_ || inst.op == Op::set || inst.op == Op::any) {
        inst.next = program_.insts[at + shift].next;
      }
    }
    return {};
  }

  // Tells whether the node can match without consuming anything; anchors and empty nodes count as
  // able to.
  static bool nullable(const Node& node) {
    switch (node.kind) {
      case NodeKind::literal:
      case NodeKind::set:
      case NodeKind::any:
        return false;
      case NodeKind::concat:
        return std::all_of(node.children.begin(), node.children.end(),
                           [](const Node& n) { return nullable(n); });
      case NodeKind::alternation:
        return std::any_of(node.children.begin(), node.children.end(),
                           [](const Node& n) { return nullable(n); });
      case NodeKind::repeat:
        // A repeat can match empty when its min is 0 or its body can match empty.
        return node.min == 0 || nullable(node.children.front());
      case NodeKind::group:
        return nullable(node.children.front());
      case NodeKind::empty:
      case NodeKind::begin:
      case NodeKind::end:
        break;
    }
    return true;
  }

  base::Result<void> emit_repeat(const Node& node) {
    // Counted repetition unrolls: bound what a custom expression can cost.
    const bool counted = node.min > 1 || (node.max != kInfinite && node.max > 1);
    auto check_size = [&]() -> base::Result<void> {
      if (counted && program_.insts.size() > kMaxProgramSize) return base::Error{kUnsupported};
      return {};
    };
    // The required iterations are laid out min times in a row: "a{2,3}" gives two char_
    // instructions, then one optional copy behind a split.
    for (std::uint32_t i = 0; i < node.min; ++i) {
      if (auto r = emit_iteration(node, false); !r) return r;
      if (auto r = check_size(); !r) return r;
    }
    // Unbounded repeat: a split, one iteration, and a jmp back to the split. The split's exit is
    // the instruction after the jmp.
    if (node.max == kInfinite) {
      const std::uint32_t loop = add(Op::split);
      if (auto r = emit_iteration(node, true); !r) return r;
      add(Op::jmp, loop);
      set_split(loop, loop + 1, pc(), node.greedy);
      return {};
    }
    std::vector<std::uint32_t> splits;
    // Bounded repeat: max-min optional copies, each behind a split whose exit goes straight to the
    // end of the whole repeat, so skipping one copy skips all the later ones.
    for (std::uint32_t i = node.min; i < node.max; ++i) {
      splits.push_back(add(Op::split));
      if (auto r = emit_iteration(node, true); !r) return r;
      if (auto r = check_size(); !r) return r;
    }
    // The exits can only be patched once the end of the last copy is known.
    for (std::uint32_t split : splits) set_split(split, split + 1, pc(), node.greedy);
    return {};
  }

  // A greedy split prefers the body through x and a lazy one prefers the exit; Vm explores x
  // before y.
  void set_split(std::uint32_t at, std::uint32_t body, std::uint32_t out, bool greedy) {
    program_.insts[at].x = greedy ? body : out;
    program_.insts[at].y = greedy ? out : body;
  }

  Program& program_;
};

// Breadth-first simulation of the program over the input's code points
// (a Pike VM). Threads are kept in priority order and a state reached twice
// at one position keeps only its first, higher-priority thread, which is
// what a backtracking engine would have found first.
class Vm {
 public:
  // Without captures, slots_ is 0, so save and clear do nothing and no per-thread slots are
  // stored. Each list has one entry per instruction.
  Vm(const Program& program, bool want_captures)
      : program_(program),
        slots_(want_captures ? 2 * program.capture_count : 0),
        current_(program.insts.size(), slots_),
        next_(program.insts.size(), slots_) {}

  // Matches the whole input, anchored at both ends. When captures is given, it receives the slots
  // of the winning thread.
  bool run(std::string_view input, std::vector<std::size_t>* captures) {
    const std::size_t end = input.size();
    std::vector<std::size_t> work(slots_, kUnset);
    current_.clear();
    // Threads start at instruction 0 and position 0, and every empty transition is followed before
    // the first code point is read.
    add(current_, 0, 0, end, work);
    std::size_t pos = 0;
    // The loop stops early once no thread is left.
    while (pos < end && current_.size > 0) {
      std::size_t next_pos = pos;
      const auto byte = static_cast<unsigned char>(input[pos]);
      // ASCII bytes are decoded inline. Other bytes go through next_code_point, which moves
      // next_pos past the whole sequence.
      const char32_t cp = byte < 0x80 ? (++next_pos, byte) : base::next_code_point(input, next_pos);
      // char_ compares the folded code point with a literal folded at compile time. set tests the
      // unfolded cp, because sets are closed over case instead.
      const char32_t folded = program_.ignore_case ? fold(cp) : cp;
      next_.clear();
      // Threads step in priority order, so next_ keeps their relative order.
      for (std::uint32_t i = 0; i < current_.size; ++i) {
        const std::uint32_t pc = current_.dense[i];
        const Inst& inst = program_.insts[pc];
        bool step = false;
        switch (inst.op) {
          case Op::char_:
            step = folded == inst.x;
            break;
          case Op::set:
            step = program_.sets[inst.x].contains(cp);
            break;
          case Op::any:
            step = !is_line_terminator(cp);
            break;
          default:
            break;
        }
        // A thread that cannot consume this code point dies. Non-consuming entries die here too;
        // they were in the list only to mark states already reached.
        if (!step) continue;
        // work takes on the stepping thread's slots before its successors are followed.
        std::copy_n(current_.captures_of(pc), slots_, work.begin());
        add(next_, inst.next, next_pos, end, work);
      }
      std::swap(current_, next_);
      pos = next_pos;
    }
    // Every thread died before the input ran out.
    if (pos < end) return false;
    // The first match state in priority order wins, which picks the captures a backtracking engine
    // would report.
    for (std::uint32_t i = 0; i < current_.size; ++i) {
      const std::uint32_t pc = current_.dense[i];
      if (program_.insts[pc].op != Op::match) continue;
      if (captures) captures->assign(current_.captures_of(pc), current_.captures_of(pc) + slots_);
      return true;
    }
    return false;
  }

 private:
  // A sparse set of program counters in insertion (priority) order, with
  // the captures of each thread.
  struct ThreadList {
    // dense and sparse both have one entry per instruction. Each pc is inserted at most once
    // before the list is cleared, so insert cannot overflow.
    ThreadList(std::size_t states, std::size_t slots)
        : dense(states), sparse(states), captures(states * slots), slots(slots) {}

    // Sparse-set membership: a stale sparse entry does no harm because dense must point back at
    // pc, so clear() only needs to reset size.
    bool contains(std::uint32_t pc) const { return sparse[pc] < size && dense[sparse[pc]] == pc; }
    void insert(std::uint32_t pc) {
      sparse[pc] = size;
      dense[size++] = pc;
    }
    void clear() { size = 0; }
    // Each pc has its own slice of slots, written only when that pc is added.
    std::size_t* captures_of(std::uint32_t pc) { return captures.data() + pc * slots; }

    std::vector<std::uint32_t> dense;
    std::vector<std::uint32_t> sparse;
    std::vector<std::size_t> captures;
    std::size_t slots;
    std::uint32_t size = 0;
  };

  struct Frame {
    bool restore;        // true: put value back into slot; false: explore pc
    std::uint32_t item;  // pc or slot
    std::size_t value;
  };

  // Follows every empty transition from pc, depth first in priority order,
  // with an explicit stack; consuming states and the match state join list.
  void add(ThreadList& list, std::uint32_t start, std::size_t pos, std::size_t end,
           std::vector<std::size_t>& caps) {
    // A restore frame is pushed below the successor frame. The whole successor branch therefore
    // runs before the old slot value comes back, and a lower-priority branch sees the captures as
    // they were, as in a backtracking engine.
    stack_.clear();
    stack_.push_back(Frame{false, start, 0});
    while (!stack_.empty()) {
      const Frame frame = stack_.back();
      stack_.pop_back();
      if (frame.restore) {
        caps[frame.item] = frame.value;
        continue;
      }
      const std::uint32_t pc = frame.item;
      // A state already reached at this position keeps its earlier, higher-priority thread.
      if (list.contains(pc)) continue;
      list.insert(pc);
      const Inst& inst = program_.insts[pc];
      switch (inst.op) {
        case Op::jmp:
          stack_.push_back(Frame{false, inst.x, 0});
          break;
        case Op::split:
          // y is pushed first so that x, the preferred branch, is explored first.
          stack_.push_back(Frame{false, inst.y, 0});
          stack_.push_back(Frame{false, inst.x, 0});
          break;
        case Op::save:
          if (slots_) {
            stack_.push_back(Frame{true, inst.x, caps[inst.x]});
            caps[inst.x] = pos;
          }
          stack_.push_back(Frame{false, pc + 1, 0});
          break;
        case Op::clear:
          if (slots_) {
            for (std::uint32_t slot = inst.x; slot < inst.y; ++slot) {
              stack_.push_back(Frame{true, slot, caps[slot]});
              caps[slot] = kUnset;
            }
          }
          stack_.push_back(Frame{false, pc + 1, 0});
          break;
        case Op::begin:
          // begin and end let a thread through only at the matching end of the input; anywhere
          // else the thread stops.
          if (pos == 0) stack_.push_back(Frame{false, pc + 1, 0});
          break;
        case Op::end:
          if (pos == end) stack_.push_back(Frame{false, pc + 1, 0});
          break;
        case Op::fail:
          break;
        case Op::char_:
        case Op::set:
        case Op::any:
        case Op::match:
          // Consuming states and the match state record the captures as they stand on this path.
          std::copy(caps.begin(), caps.end(), list.captures_of(pc));
          break;
      }
    }
  }

  const Program& program_;
  std::size_t slots_;
  ThreadList current_;
  ThreadList next_;
  std::vector<Frame> stack_;
};

}  // namespace

// Picks the cheapest kind that still gives the same answers. The shortcut kinds keep ignore_case
// for their own comparisons.
base::Result<Matcher> Matcher::compile(const PartList& parts, const Options& options) {
  Matcher m;
  m.ignore_case_ = options.ignore_case;
  // A lone "*" part acts as ".*": any input without a line terminator matches, and group 0 is the
  // whole input.
  if (parts.size() == 1 && parts[0].type == PartType::full_wildcard &&
      parts[0].modifier == Modifier::none && parts[0].prefix.empty() && parts[0].suffix.empty()) {
    m.kind_ = Kind::match_all;
    return m;
  }
  // Fixed text with no modifiers makes the pattern one literal string, folded once here under
  // ignoreCase. An empty part list also counts as all fixed and matches only the empty string.
  const bool all_fixed = std::all_of(parts.begin(), parts.end(), [](const Part& p) {
    return p.type == PartType::fixed_text && p.modifier == Modifier::none;
  });
  if (all_fixed) {
    m.kind_ = Kind::exact;
    for (const Part& p : parts) m.exact_ += p.value;
    if (m.ignore_case_) m.exact_ = fold_string(m.exact_);
    return m;
  }
  // Fixed texts, then a full wildcard that only a fixed prefix precedes: "^text(.*)$". Case
  // folding can change lengths, so that case stays with the program.
  const bool fixed_then_wildcard =
      !m.ignore_case_ && !parts.empty() &&
      std::all_of(parts.begin(), parts.end() - 1,
                  [](const Part& p) {
                    return p.type == PartType::fixed_text && p.modifier == Modifier::none;
                  }) &&
      parts.back().type == PartType::full_wildcard && parts.back().modifier == Modifier::none &&
      parts.back().suffix.empty();
  // exact_ holds the fixed texts followed by the wildcard's prefix, and group 0 is whatever
  // follows. Fixed text "/a" followed by a wildcard with prefix "/" gives exact_ "/a/".
  if (fixed_then_wildcard) {
    m.kind_ = Kind::prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) m.exact_ += parts[i].value;
    m.exact_ += parts.back().prefix;
    return m;
  }
  auto program = std::make_shared<Program>();
  program->ignore_case = options.ignore_case;
  // One context serves the whole component, so capture numbers and group names continue across
  // parts.
  RegexContext context{*program, 1, {}};
  auto tree = PartListBuilder(options, context).build(parts);
  if (!tree) return tree.error();
  // next_capture sits one past the highest capture number used, so this is the number of captures.
  program->capture_count = static_cast<std::size_t>(context.next_capture - 1);
  if (auto r = Compiler(*program).emit(*tree); !r) return r.error();
  // The final match instruction is where a thread that gets past the tree's end anchor arrives.
  program->insts.push_back(Inst{Op::match, 0, 0, 0});
  m.kind_ = Kind::program;
  m.program_ = std::move(program);
  return m;
}

// Each shortcut answers as its program would; match_all and prefix refuse line terminators
// wherever ".*" would stop.
bool Matcher::test(std::string_view input) const {
  switch (kind_) {
    case Kind::match_all:
      return !has_line_terminator(input);
    case Kind::exact:
      // exact_ was folded at compile time, so only the input needs folding here.
      return ignore_case_ ? fold_string(input) == exact_ : input == exact_;
    case Kind::prefix:
      return input.starts_with(exact_) && !has_line_terminator(input.substr(exact_.size()));
    case Kind::program:
      break;
  }
  // A run without captures; a new Vm is built for each call.
  return Vm(*program_, false).run(input, nullptr);
}

// Returns group_count entries, with nullopt for any group that took no part; groups[i] comes from
// capture i + 1.
std::optional<std::vector<std::optional<std::string>>> Matcher::exec(
    std::string_view input, std::size_t group_count) const {
  std::vector<std::optional<std::string>> groups(group_count);
  switch (kind_) {
    case Kind::match_all:
      if (has_line_terminator(input)) return std::nullopt;
      if (group_count > 0) groups[0] = std::string(input);
      return groups;
    case Kind::exact:
      if (!test(input)) return std::nullopt;
      // Exact text has no groups, so every entry stays nullopt.
      return groups;
    case Kind::prefix:
      if (!test(input)) return std::nullopt;
      // The wildcard's group is the text after the fixed prefix: with exact_ "/a/" and input
      // "/a/b" it is "b".
      if (group_count > 0) groups[0] = std::string(input.substr(exact_.size()));
      return groups;
    case Kind::program:
      break;
  }
  std::vector<std::size_t> captures;
  if (!Vm(*program_, true).run(input, &captures)) return std::nullopt;
  // The size check keeps a group_count larger than the program's captures from reading past the
  // slots.
  for (std::size_t i = 0; i < group_count && 2 * i + 1 < captures.size(); ++i) {
    const std::size_t first = captures[2 * i];
    const std::size_t last = captures[2 * i + 1];
    // A group with either end unset took no part in the match and stays nullopt.
    if (first != kUnset && last != kUnset)
      groups[i] = std::string(input.substr(first, last - first));
  }
  return groups;
}

}  // namespace urlpattern::detail
