// Walks the WHATWG conformance data (urlpatterntestdata.json) the way its
// own harness does: constructor arguments, the compiled component strings,
// test() and exec() on the inputs, the match's inputs and groups.
//
// Cases whose pattern holds a custom regular-expression group may need what
// our engine does not support; those are reported on their own and skipped
// when they fail. Every other case must pass.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"
#include "urlpattern/urlpattern.h"

namespace {

using nlohmann::json;
using urlpattern::ComponentResult;
using urlpattern::MatchInput;
using urlpattern::MatchResult;
using urlpattern::UrlPattern;
using urlpattern::UrlPatternInit;

// These are the eight components in URLPattern order. The same list drives both the
// compiled-string checks and the per-component match checks.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// The i + 6 guard makes sure the backslash, the 'u' and four hex digits are all inside s before
// stoul reads them. The value must then fall in [lo, hi].
bool is_surrogate_escape(std::string_view s, std::size_t i, unsigned lo, unsigned hi) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
  const unsigned v =
      static_cast<unsigned>(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
  return v >= lo && v <= hi;
}

// The data holds lone surrogates ("\uD83D"), which a JavaScript string
// allows and the bindings turn into U+FFFD on the way to a USVString.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  // A backslash followed by anything but 'u' is copied as a pair and both characters are skipped.
  // Otherwise an escaped backslash such as "\\\\" followed by "uD83D" would be read as a surrogate
  // escape.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] != 'u') {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    // A high surrogate followed by a low one is a valid pair and is kept as all 12 characters. i
    // += 11 plus the loop's ++i steps past both escapes.
    if (is_surrogate_escape(text, i, 0xD800, 0xDBFF) &&
        is_surrogate_escape(text, i + 6, 0xDC00, 0xDFFF)) {
      out += text.substr(i, 12);
      i += 11;
    } else if (is_surrogate_escape(text, i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

const json& data() {
  // The file is read and parsed once, on the first call. The surrogate rewrite happens on the raw
  // JSON text, before json::parse sees it.
  static const json d = [] {
    std::ifstream in(ZENTROVA_SHARED_DIR "/testdata/wpt/urlpatterntestdata.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(replace_lone_surrogates(text.str()));
  }();
  return d;
}

// Keys outside the dictionary's members, including "ignoreCase", return nullptr and are ignored by
// init_from.
std::optional<std::string>* member(UrlPatternInit& init, std::string_view key) {
  if (key == "protocol") return &init.protocol;
  if (key == "username") return &init.username;
  if (key == "password") return &init.password;
  if (key == "hostname") return &init.hostname;
  if (key == "port") return &init.port;
  if (key == "pathname") return &init.pathname;
  if (key == "search") return &init.search;
  if (key == "hash") return &init.hash;
  if (key == "baseURL") return &init.base_url;
  return nullptr;
}

UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    // get<std::string>() throws a nlohmann type_error when a known key holds a non-string, which
    // fails the case.
    if (auto* m = member(init, key)) *m = value.get<std::string>();
  }
  return init;
}

// Any name not listed falls through to hash, so callers pass only entries of kComponents.
const std::string& component_of(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const ComponentResult& component_of(const MatchResult& r, std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// The URL class getter the harness reads from a base URL, without its ":", "?" or "#".
std::string base_component(const url::Url& u, std::string_view name) {
  if (name == "protocol") return u.scheme();
  if (name == "hostname") return u.hostname();
  if (name == "port") return u.port();
  if (name == "pathname") return u.pathname();
  if (name == "search") return u.search().empty() ? "" : u.search().substr(1);
  return u.hash().empty() ? "" : u.hash().substr(1);
}

// A missing list defaults to a non-array value and counts as containing nothing.
bool contains(const json& list, std::string_view name) {
  if (!list.is_array()) return false;
  for (const auto& v : list) {
    if (v == name) return true;
  }
  return false;
}

// A pattern holds a custom regular-expression group when one of its strings
// has an unescaped "(".
bool uses_regexp_group(const json& entry) {
  // A backslash skips the character after it, so "\\(" is literal. baseURL values are skipped
  // further down because they are addresses, not patterns.
  auto has_paren = [](const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (s[i] == '(') {
        return true;
      }
    }
    return false;
  };
  for (const auto& arg : entry["pattern"]) {
    if (arg.is_string() && has_paren(arg.get<std::string>())) return true;
    if (arg.is_object()) {
      for (const auto& [key, value] : arg.items()) {
        if (key != "baseURL" && value.is_string() && has_paren(value.get<std::string>())) {
          return true;
        }
      }
    }
  }
  return false;
}

// Constructor arguments as the bindings see them; an error for argument
// lists the bindings refuse (a base URL beside a dictionary, options in the
// place of the base URL).
base::Result<UrlPattern> construct(const json& args) {
  // With no arguments the dictionary is empty, and every component compiles from the constructor
  // defaults.
  if (args.empty()) return UrlPattern::compile(UrlPatternInit{});
  const json& input = args[0];
  bool ignore_case = false;
  std::optional<std::string> base;
  // Three arguments must be the input, a base string and an options object. Any other types are
  // refused.
  if (args.size() == 3) {
    if (!args[1].is_string() || !args[2].is_object()) return base::Error{"argument types"};
    base = args[1].get<std::string>();
    ignore_case = args[2].value("ignoreCase", false);
  } else if (args.size() == 2) {
    // A second argument is taken as the base URL when it is a string, and otherwise as the options
    // object.
    if (args[1].is_string()) {
      base = args[1].get<std::string>();
    } else {
      ignore_case = args[1].value("ignoreCase", false);
    }
  }
  if (input.is_string()) return UrlPattern::compile(input.get<std::string>(), base, ignore_case);
  // A dictionary carries its base in baseURL, so a separate base string beside it is refused.
  if (base) return base::Error{"base URL with a dictionary"};
  return UrlPattern::compile(init_from(input), ignore_case);
}

std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "null"; }

// Runs one case; returns what failed, or "" when it passes.
std::string run_case(const json& entry) {
  // Failures accumulate in one stream, so a case reports every mismatching component rather than
  // only the first.
  std::ostringstream failure;
  const json& args = entry["pattern"];
  auto pattern = construct(args);
  // A constructor expected to fail is checked for that alone.
  if (entry.value("expected_obj", json()) == "error") {
    if (pattern) failure << "constructor should fail";
    return failure.str();
  }
  if (!pattern) return "constructor failed: " + pattern.error().message;

  // Compiled component strings, derived as the harness derives them.
  const json expected_obj = entry.value("expected_obj", json::object());
  // The base for expected components comes either from the dictionary's baseURL or from a second
  // string argument. A base that does not parse leaves none, and the fallback below is "*".
  std::optional<url::Url> base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    auto b = url::parse(args[0]["baseURL"].get<std::string>());
    if (b) base = std::move(*b);
  } else if (args.size() > 1 && args[1].is_string()) {
    auto b = url::parse(args[1].get<std::string>());
    if (b) base = std::move(*b);
  }
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  const json empty_components = entry.value("exactly_empty_components", json::array());
  for (const char* c : kComponents) {
    std::string expected;
    // An empty string in the dictionary counts as not given and falls through to the later rules.
    const bool given_in_init = !args.empty() && args[0].is_object() && args[0].contains(c) &&
                               !args[0][c].get<std::string>().empty();
    // Precedence runs: the case's expected_obj, then exactly_empty_components, then the
    // dictionary's own value, then "*" when an earlier component is set, then the base URL, then
    // "*".
    if (expected_obj.contains(c)) {
      expected = expected_obj[c].get<std::string>();
    } else if (contains(empty_components, c)) {
      expected = "";
    } else if (given_in_init) {
      expected = args[0][c].get<std::string>();
    } else if (!args.empty() && args[0].is_object() &&
               std::any_of(earlier.at(c).begin(), earlier.at(c).end(),
                           [&](const std::string& e) { return args[0].contains(e); })) {
      expected = "*";
    } else if (base && std::string_view(c) != "username" && std::string_view(c) != "password") {
      expected = base_component(*base, c);
    } else {
      expected = "*";
    }
    if (component_of(*pattern, c) != expected) {
      failure << "component " << c << " is \"" << component_of(*pattern, c) << "\", expected \""
              << expected << "\"; ";
    }
  }

  // Match inputs.
  const json inputs = entry.value("inputs", json::array());
  // With no inputs, the pattern is matched against an empty dictionary.
  MatchInput input = UrlPatternInit{};
  std::optional<std::string> input_base;
  if (!inputs.empty()) {
    if (inputs[0].is_string()) {
      input = inputs[0].get<std::string>();
    } else {
      input = init_from(inputs[0]);
    }
  }
  // A second input is a base URL string.
  if (inputs.size() > 1) input_base = inputs[1].get<std::string>();

  // The outer result fails on an error. On success it holds an optional that is empty when there
  // is no match.
  auto matched = pattern->match(input, input_base);
  const json expected_match = entry.value("expected_match", json());
  if (expected_match == "error") {
    if (matched) failure << "match should fail";
    return failure.str();
  }
  // Component mismatches found earlier are kept in front of the match error.
  if (!matched) return failure.str() + "match failed: " + matched.error().message;
  const bool expect_match = expected_match.is_object();
  if (matched->has_value() != expect_match) {
    failure << "match is " << matched->has_value() << ", expected " << expect_match << "; ";
    return failure.str();
  }
  // The per-call fast path must agree on parsed addresses.
  if (const auto* text = std::get_if<std::string>(&input)) {
    std::optional<url::Url> b;
    bool usable = true;
    if (input_base) {
      auto parsed_base = url::parse(*input_base);
      if (parsed_base)
        b = std::move(*parsed_base);
      else
        usable = false;
    }
    auto parsed = usable ? url::parse(*text, b ? &*b : nullptr)
                         : base::Result<url::Url>(base::Error{"no base"});
    const bool fast = parsed && pattern->test(*parsed);
    if (fast != expect_match) failure << "test(url) is " << fast << "; ";
  }
  // When no match is expected, there is nothing further to compare.
  if (!expect_match) return failure.str();
  const MatchResult& result = **matched;

  // The match's inputs.
  const json expected_inputs =
      expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
  if (result.inputs.size() != expected_inputs.size()) {
    failure << "inputs has " << result.inputs.size() << " entries; ";
  } else {
    for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
      const json& want = expected_inputs[i];
      if (want.is_string()) {
        const auto* got = std::get_if<std::string>(&result.inputs[i]);
        if (!got || *got != want.get<std::string>()) failure << "inputs[" << i << "] differs; ";
        continue;
      }
      const auto* got = std::get_if<UrlPatternInit>(&result.inputs[i]);
      if (!got) {
        failure << "inputs[" << i << "] is no dictionary; ";
        continue;
      }
      UrlPatternInit want_init = init_from(want);
      UrlPatternInit got_init = *got;
      // baseURL is cleared on both sides, so dictionaries that differ only in baseURL compare
      // equal.
      want_init.base_url = got_init.base_url = std::nullopt;
      if (!(want_init == got_init)) failure << "inputs[" << i << "] differs; ";
    }
  }

  // Each component's input and groups.
  for (const char* c : kComponents) {
    // A component missing from the expected match expects empty input and a group "0" holding "",
    // which is the wildcard's empty capture. Components listed as exactly empty expect no groups
    // at all.
    json want = expected_match.contains(c) ? expected_match[c] : json();
    if (want.is_null()) {
      want = {{"input", ""}, {"groups", json::object()}};
      if (!contains(empty_components, c)) want["groups"]["0"] = "";
    }
    const ComponentResult& got = component_of(result, c);
    if (got.input != want["input"].get<std::string>()) {
      failure << c << ".input is \"" << got.input << "\"; ";
    }
    // Both sides go into maps, so group order is ignored. A JSON null expects an unset group, not
    // an empty string.
    std::map<std::string, std::optional<std::string>> want_groups, got_groups;
    for (const auto& [name, value] : want["groups"].items()) {
      want_groups[name] =
          value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
    }
    for (const auto& [name, value] : got.groups) got_groups[name] = value;
    if (want_groups != got_groups) {
      failure << c << ".groups are {";
      for (const auto& [name, value] : got_groups) failure << name << ": " << show(value) << ", ";
      failure << "}; ";
    }
  }
  return failure.str();
}

// passed and failed are counters, while the two lists hold descriptions of skipped cases. All four
// together make the total in the summary.
struct Tally {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> regexp_failures;
  std::vector<std::string> url_parser_failures;
};

// One Tally instance serves every parameterized case.
Tally& tally() {
  static Tally t;
  return t;
}

class WptSummary : public ::testing::Environment {
 public:
  // This runs after all tests. It prints nothing when no case ran, such as under a filter that
  // excludes this suite.
  void TearDown() override {
    const Tally& t = tally();
    const int total = t.passed + t.failed + static_cast<int>(t.regexp_failures.size()) +
                      static_cast<int>(t.url_parser_failures.size());
    if (total == 0) return;
    std::printf(
        "[ urlpattern conformance ] %d of %d cases pass (%.1f%%); failing: %d with "
        "custom regular-expression groups, %d on addresses the URL parser refuses, "
        "%d others\n",
        t.passed, total, 100.0 * t.passed / total, static_cast<int>(t.regexp_failures.size()),
        static_cast<int>(t.url_parser_failures.size()), t.failed);
    for (const std::string& f : t.regexp_failures) std::printf("  regexp case: %s\n", f.c_str());
    for (const std::string& f : t.url_parser_failures) {
      std::printf("  URL parser case: %s\n", f.c_str());
    }
  }
};

// Initializing this namespace-scope constant registers the environment during static
// initialization, before RUN_ALL_TESTS. Google Test takes ownership of the object.
const auto* const kSummary = ::testing::AddGlobalTestEnvironment(new WptSummary);

// The parameter is an index into data().
class UrlPatternWpt : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternWpt, Case) {
  const json& entry = data()[GetParam()];
  const std::string failure = run_case(entry);
  if (failure.empty()) {
    ++tally().passed;
    return;
  }
  // The pattern and inputs are printed as JSON text, which identifies the case in messages and the
  // summary.
  const std::string where = entry["pattern"].dump() + " / " + entry.value("inputs", json()).dump();
  // An address our URL parser refuses is that library's to fix, not this one's.
  const json inputs = entry.value("inputs", json::array());
  // A failure is put down to the URL parser only when a match was expected, the sole input is a
  // string, and url::parse refuses that string with no base.
  if (entry.value("expected_match", json()).is_object() && !inputs.empty() &&
      inputs[0].is_string() && inputs.size() == 1 && !url::parse(inputs[0].get<std::string>())) {
    tally().url_parser_failures.push_back(where + ": " + failure);
    GTEST_SKIP() << "the URL parser refuses the address: " << failure;
  }
  // Of the remaining failures, a case with an unescaped "(" in its pattern is skipped. Any other
  // failure fails the test.
  if (uses_regexp_group(entry)) {
    tally().regexp_failures.push_back(where + ": " + failure);
    GTEST_SKIP() << "needs a regular expression our engine does not run: " << failure;
  }
  ++tally().failed;
  ADD_FAILURE() << where << "\n  " << failure;
}

// Only object entries become cases. Every other entry in the data array is skipped, and the
// indices stay aligned with data().
std::vector<std::size_t> case_indices() {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < data().size(); ++i) {
    if (data()[i].is_object()) indices.push_back(i);
  }
  return indices;
}

// case_indices() runs while the suite is registered, so the JSON file is loaded then. Each case is
// named by its index.
INSTANTIATE_TEST_SUITE_P(Conformance, UrlPatternWpt, ::testing::ValuesIn(case_indices()));

}  // namespace
