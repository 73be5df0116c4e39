/*
 * Table-driven tests for the argument decoders, all run against one command name. Each decoder's
 * result is flattened into a one-line string ("value: ...", "bytes: ...", "raw: ...", "none" or
 * "error: ..."), so each case is just a JSON text and the exact line expected. The tables pin down
 * key lookup (top level only, last duplicate wins, escaped keys), the wording of type and range
 * failures, and how found values are named. Separate tests cover bytes payloads, decoding through
 * a CommandCall, malformed JSON, deep nesting, large arrays and string quoting.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>

namespace {

using shell::Payload;

// Every expected error text names this command, so the macros below write it out literally.
constexpr const char* cmd = "imprimir_raw";

// Three outcomes: an error, "none" for an absent or null key, or the text, which may be empty.
std::string printer_result(const Payload& payload) {
  auto r = shell::decode_optional_string(payload, cmd, "printer");
  if (!r) return "error: " + r.error().message;
  return *r ? "value: " + **r : std::string("none");
}

std::string data_result(const Payload& payload) {
  auto r = shell::decode_bytes(payload, cmd, "data");
  if (!r) return "error: " + r.error().message;
  std::string out = "bytes:";
  // Each byte in decimal after a space, so an empty array gives just "bytes:".
  for (auto b : *r) out += " " + std::to_string(b);
  return out;
}

struct Case {
  const char* json;
  const char* expected;
};

// Lets gtest show a failing case by its JSON text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.json; }

// ---- optional text -----------------------------------------------------------------------

class PrinterArg : public testing::TestWithParam<Case> {};

TEST_P(PrinterArg, Decodes) {
  EXPECT_EQ(printer_result(Payload::from_json(GetParam().json)), GetParam().expected);
}

// Joins string literals, so `found` must itself be a literal.
#define TYPE_ERR(found)                                                            \
  "error: invalid args `printer` for command `imprimir_raw`: invalid type: " found \
  ", expected a string"

// Null and an absent key both read as none, and a payload that is no object has no keys, so it is
// none rather than an error. Keys inside nested objects are never seen. A wrong type is named with
// its value: -0 as integer 0, and 2^64 as the integer written.
const Case printer_cases[] = {
    Case{R"({"printer":"HP LaserJet"})", "value: HP LaserJet"},
    Case{R"({"printer":"  EPSON  "})", "value:   EPSON  "},
    Case{R"({"printer":""})", "value: "},
    Case{R"({})", "none"},
    Case{R"({"printer":null})", "none"},
    Case{R"({"data":[1],"other":{"printer":"inner"}})", "none"},
    // Escapes in the value and in the key.
    Case{R"({"printer":"a\"b\\c\/\n\u00e9\ud83d\ude00"})",
         "value: a\"b\\c/\n\xc3\xa9\xf0\x9f\x98\x80"},
    Case{R"({"\u0070rinter":"x"})", "value: x"},
    // An unpaired surrogate cannot be UTF-8: it becomes U+FFFD.
    Case{R"({"printer":"\ud800x\udc00"})", "value: \xef\xbf\xbdx\xef\xbf\xbd"},
    // The last of duplicate keys wins, whatever the earlier ones hold.
    Case{R"({"printer":"a","printer":"b"})", "value: b"},
    Case{R"({"printer":5,"printer":null})", "none"},
    Case{R"({"printer":"a","printer":5})", TYPE_ERR("integer `5`")},
    // Not an object: no keys.
    Case{R"([{"printer":"a"}])", "none"},
    Case{R"("printer")", "none"},
    Case{R"(null)", "none"},
    Case{R"(7)", "none"},
    // Wrong types, each named as found.
    Case{R"({"printer":5})", TYPE_ERR("integer `5`")},
    Case{R"({"printer":-12})", TYPE_ERR("integer `-12`")},
    Case{R"({"printer":-0})", TYPE_ERR("integer `0`")},
    Case{R"({"printer":18446744073709551616})", TYPE_ERR("integer `18446744073709551616`")},
    Case{R"({"printer":true})", TYPE_ERR("boolean `true`")},
    Case{R"({"printer":false})", TYPE_ERR("boolean `false`")},
    Case{R"({"printer":1.5})", TYPE_ERR("floating point `1.5`")},
    Case{R"({"printer":[]})", TYPE_ERR("sequence")},
    Case{R"({"printer":{"name":"x"}})", TYPE_ERR("map")},
};

// One test instance per entry of printer_cases.
INSTANTIATE_TEST_SUITE_P(Table, PrinterArg, testing::ValuesIn(printer_cases));

// ---- byte array --------------------------------------------------------------------------

class DataArg : public testing::TestWithParam<Case> {};

// The same shape as PrinterArg, but through the byte-array decoder.
TEST_P(DataArg, Decodes) {
  EXPECT_EQ(data_result(Payload::from_json(GetParam().json)), GetParam().expected);
}

#define DATA_ERR(detail) "error: invalid args `data` for command `imprimir_raw`: " detail
#define U8_TYPE(found) DATA_ERR("invalid type: " found ", expected u8")
#define U8_VALUE(found) DATA_ERR("invalid value: integer `" found "`, expected u8")
#define SEQ_TYPE(found) DATA_ERR("invalid type: " found ", expected a sequence")
// Unlike the optional text, the byte array is required: an absent key, a differently cased key or
// a payload that is no object all fail.
#define MISSING DATA_ERR("command imprimir_raw missing required key data")

// Whitespace anywhere is accepted. An integer out of 0..255 is a value error quoting the integer
// as written, while any fraction or exponent is a type error even when the value is whole. Floats
// are named in shortest form with ".0" on whole values: 1e2 as `100.0`, 1e15 as
// `1000000000000000.0`, but 1e16 as `1e16` and 0.000015 as `1.5e-5`.
const Case data_cases[] = {

    Case{R"({"data":[]})", "bytes:"},
    Case{R"({"data":[0,1,127,128,255]})", "bytes: 0 1 127 128 255"},
    Case{" {\n\t\"data\" : [ 7 ,\r\n 8 ] , \"printer\" : null } ", "bytes: 7 8"},
    Case{R"({"printer":"x","data":[1],"extra":{"data":[9]}})", "bytes: 1"},
    Case{R"({"\u0064ata":[3]})", "bytes: 3"},
    Case{R"({"data":"x","data":[4]})", "bytes: 4"},
    Case{R"({"data":[4],"data":"x"})", SEQ_TYPE("string \"x\"")},
    // Minus zero is the integer zero.
    Case{R"({"data":[-0]})", "bytes: 0"},
    // Missing: absent, or the payload is no object.
    Case{R"({})", MISSING},
    Case{R"({"printer":"HP"})", MISSING},
    Case{R"({"Data":[1]})", MISSING},
    Case{R"([1,2,3])", MISSING},
    Case{R"("data")", MISSING},
    Case{R"(null)", MISSING},
    // Not an array.
    Case{R"({"data":null})", SEQ_TYPE("null")},
    Case{R"({"data":"AQID"})", SEQ_TYPE("string \"AQID\"")},
    Case{R"({"data":{"0":1}})", SEQ_TYPE("map")},
    Case{R"({"data":3})", SEQ_TYPE("integer `3`")},
    Case{R"({"data":true})", SEQ_TYPE("boolean `true`")},
    // Elements out of range.
    Case{R"({"data":[256]})", U8_VALUE("256")},
    Case{R"({"data":[-1]})", U8_VALUE("-1")},
    Case{R"({"data":[1000]})", U8_VALUE("1000")},
    Case{R"({"data":[18446744073709551616]})", U8_VALUE("18446744073709551616")},
    Case{R"({"data":[-99999999999999999999]})", U8_VALUE("-99999999999999999999")},
    // Elements with a fraction or an exponent, named by their shortest form.
    Case{R"({"data":[1.0]})", U8_TYPE("floating point `1.0`")},
    Case{R"({"data":[0.5]})", U8_TYPE("floating point `0.5`")},
    Case{R"({"data":[-0.0]})", U8_TYPE("floating point `-0.0`")},
    Case{R"({"data":[1e2]})", U8_TYPE("floating point `100.0`")},
    Case{R"({"data":[2.50E+1]})", U8_TYPE("floating point `25.0`")},
    Case{R"({"data":[0.0001]})", U8_TYPE("floating point `0.0001`")},
    Case{R"({"data":[0.000015]})", U8_TYPE("floating point `1.5e-5`")},
    Case{R"({"data":[1e15]})", U8_TYPE("floating point `1000000000000000.0`")},
    Case{R"({"data":[1e16]})", U8_TYPE("floating point `1e16`")},
    Case{R"({"data":[1e300]})", U8_TYPE("floating point `1e300`")},
    Case{R"({"data":[0.1]})", U8_TYPE("floating point `0.1`")},
    Case{R"({"data":[123.456]})", U8_TYPE("floating point `123.456`")},
    Case{R"({"data":[1.7976931348623157e308]})",
         U8_TYPE("floating point `1.7976931348623157e308`")},
    // Beyond a double: named as written.
    Case{R"({"data":[1e400]})", U8_TYPE("floating point `1e400`")},
    // Other elements.
    Case{R"({"data":["a"]})", U8_TYPE("string \"a\"")},
    Case{R"({"data":[null]})", U8_TYPE("null")},
    Case{R"({"data":[false]})", U8_TYPE("boolean `false`")},
    Case{R"({"data":[[1]]})", U8_TYPE("sequence")},
    Case{R"({"data":[{}]})", U8_TYPE("map")},
    // The first bad element decides.
    Case{R"({"data":[1,"a",256]})", U8_TYPE("string \"a\"")},
    Case{R"({"data":[1,256,"a"]})", U8_VALUE("256")},
    Case{R"({"data":[1,2.5,-1]})", U8_TYPE("floating point `2.5`")},
    // Strings are shown with quotes, backslashes and control characters escaped.
    Case{R"({"data":["q\"b\\n\n\r\t\u0000\u0001\u001f\u007f\u0085 é\u200b"]})",
         U8_TYPE("string \"q\\\"b\\\\n\\n\\r\\t\\0\\u{1}\\u{1f}\\u{7f}\\u{85} é\xe2\x80\x8b\"")},
};

// One test instance per entry of data_cases.
INSTANTIATE_TEST_SUITE_P(Table, DataArg, testing::ValuesIn(data_cases));

// ---- required text, u32, number, raw text ------------------------------------------------

std::string string_result(const Payload& payload) {
  // A required text: an absent key and a non-object payload give the missing-key error, while null
  // is a type error.
  auto r = shell::decode_string(payload, cmd, "printer");
  return r ? "value: " + *r : "error: " + r.error().message;
}

std::string u32_result(const Payload& payload) {
  // Only integers from 0 to 4294967295 are accepted; see scalar_cases.
  auto r = shell::decode_u32(payload, cmd, "id");
  return r ? "value: " + std::to_string(*r) : "error: " + r.error().message;
}

std::string number_result(const Payload& payload) {
  auto r = shell::decode_number(payload, cmd, "x");
  if (!r) return "error: " + r.error().message;
  // std::to_chars without a format gives the shortest text that reads back to the same double, so
  // 2.5e2 prints as 250.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, *r);
  return "value: " + std::string(buffer, written.ptr);
}

std::string raw_result(const Payload& payload) {
  auto r = shell::decode_raw(payload, cmd, "payload");
  if (!r) return "error: " + r.error().message;
  // Shows the value's text exactly as the payload wrote it.
  return *r ? "raw: " + std::string(**r) : std::string("none");
}

// Each case carries its own decoder, so one table serves the four decoders.
struct DecoderCase {
  std::string (*decode)(const Payload&);
  const char* json;
  const char* expected;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.json; }

class ScalarArg : public testing::TestWithParam<DecoderCase> {};

// Decodes the case's JSON with the case's own decoder and compares the flattened line.
TEST_P(ScalarArg, Decodes) {
  EXPECT_EQ(GetParam().decode(Payload::from_json(GetParam().json)), GetParam().expected);
}

// Like TYPE_ERR and DATA_ERR, but with the key as a parameter, since the decoders here read
// different keys.
#define ERR(key, detail) "error: invalid args `" key "` for command `imprimir_raw`: " detail
#define STRING_TYPE(found) ERR("printer", "invalid type: " found ", expected a string")
#define U32_TYPE(found) ERR("id", "invalid type: " found ", expected u32")
#define U32_VALUE(found) ERR("id", "invalid value: integer `" found "`, expected u32")
#define NUMBER_TYPE(found) ERR("x", "invalid type: " found ", expected a number")

// u32 takes 0 through 4294967295 and -0, and 2^64 + 1 is still a value error rather than wrapping.
// number takes any integer or float a double holds, even 2^64, but 1e400 is a value error. raw
// keeps spacing and escapes as written, gives "null" for a null value and none only when the key
// is absent.
const DecoderCase scalar_cases[] = {
    // A required text: null is no text.
    {string_result, R"({"printer":"a\tb"})", "value: a\tb"},
    {string_result, R"({"printer":""})", "value: "},
    {string_result, R"({"printer":"a","printer":"b"})", "value: b"},
    {string_result, R"({})", ERR("printer", "command imprimir_raw missing required key printer")},
    {string_result, R"(["printer"])",
     ERR("printer", "command imprimir_raw missing required key printer")},
    {string_result, R"({"printer":null})", STRING_TYPE("null")},
    {string_result, R"({"printer":5})", STRING_TYPE("integer `5`")},
    {string_result, R"({"printer":["a"]})", STRING_TYPE("sequence")},
    // u32: the whole range, nothing beyond it, no fraction or exponent.
    {u32_result, R"({"id":0})", "value: 0"},
    {u32_result, R"({"id":-0})", "value: 0"},
    {u32_result, R"({"id":4294967295})", "value: 4294967295"},
    {u32_result, R"({"id":4294967296})", U32_VALUE("4294967296")},
    {u32_result, R"({"id":-1})", U32_VALUE("-1")},
    {u32_result, R"({"id":99999999999999999999})", U32_VALUE("99999999999999999999")},
    {u32_result, R"({"id":18446744073709551617})", U32_VALUE("18446744073709551617")},
    {u32_result, R"({"id":1.0})", U32_TYPE("floating point `1.0`")},
    {u32_result, R"({"id":1e3})", U32_TYPE("floating point `1000.0`")},
    {u32_result, R"({"id":"7"})", U32_TYPE("string \"7\"")},
    {u32_result, R"({"id":null})", U32_TYPE("null")},
    {u32_result, R"({"id":true})", U32_TYPE("boolean `true`")},
    {u32_result, R"({"id":{}})", U32_TYPE("map")},
    {u32_result, R"({"ID":1})", ERR("id", "command imprimir_raw missing required key id")},
    // Any number a double holds.
    {number_result, R"({"x":2000})", "value: 2000"},
    {number_result, R"({"x":-5})", "value: -5"},
    {number_result, R"({"x":-0.5})", "value: -0.5"},
    {number_result, R"({"x":2.5e2})", "value: 250"},
    {number_result, R"({"x":18446744073709551616})", "value: 18446744073709551616"},
    {number_result, R"({"x":1e400})", ERR("x", "invalid value: floating point `1e400`, "
                                               "expected a number")},
    {number_result, R"({"x":"1"})", NUMBER_TYPE("string \"1\"")},
    {number_result, R"({"x":null})", NUMBER_TYPE("null")},
    {number_result, R"({"x":[1]})", NUMBER_TYPE("sequence")},
    {number_result, R"({"y":1})", ERR("x", "command imprimir_raw missing required key x")},
    // Raw text: the value as written, whatever its type; only absence gives none.
    {raw_result, R"({"payload":{"b": [1, "x"] ,"a":null}})", R"(raw: {"b": [1, "x"] ,"a":null})"},
    {raw_result, R"({ "payload" : "a\"b" , "n":1})", R"(raw: "a\"b")"},
    {raw_result, R"({"payload":-1.5e3})", "raw: -1.5e3"},
    {raw_result, R"({"payload":null})", "raw: null"},
    {raw_result, R"({"payload":1,"payload":[]})", "raw: []"},
    {raw_result, R"({"other":{"payload":1}})", "none"},
    {raw_result, R"(null)", "none"},
};

// One test instance per entry of scalar_cases.
INSTANTIATE_TEST_SUITE_P(Table, ScalarArg, testing::ValuesIn(scalar_cases));

// A bytes payload has no keys. Every decoder, the optional ones included, fails and names the key
// it was asked for, instead of reading none.
TEST(Args, BytesPayloadIsReportedAgainstTheKeyDecoded) {
  const Payload bytes = Payload::from_bytes({1, 2, 3});
  EXPECT_EQ(printer_result(bytes),
            "error: invalid args `printer` for command `imprimir_raw`: command imprimir_raw "
            "expected a value for key printer but the IPC call used a bytes payload");
  EXPECT_EQ(data_result(bytes),
            "error: invalid args `data` for command `imprimir_raw`: command imprimir_raw "
            "expected a value for key data but the IPC call used a bytes payload");
  // Only the shared phrase is checked for these four, since each names its own key.
  for (auto decode : {string_result, u32_result, number_result, raw_result}) {
    EXPECT_NE(decode(bytes).find("but the IPC call used a bytes payload"), std::string::npos);
  }
}

// The decoders also accept the call itself and read its payload.
TEST(Args, DecodesThroughTheCall) {
  auto state = std::make_shared<shell::ReplyHandle::State>();
  // send does nothing; the test needs only a handle that can be answered.
  state->send = [](bool, std::string) {};
  shell::CommandCall call{
      "imprimir_raw",           Payload::from_json(R"({"printer":"p","data":[9]})"), {}, {}, {},
      shell::ReplyHandle(state)};
  auto printer = shell::decode_optional_string(call, "imprimir_raw", "printer");
  ASSERT_TRUE(printer.ok());
  EXPECT_EQ(printer->value_or(""), "p");
  auto data = shell::decode_bytes(call, "imprimir_raw", "data");
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(*data, std::vector<std::uint8_t>{9});
  // Answered before `call` goes away, so releasing the handle finds it answered and sends nothing
  // more.
  call.reply.resolve("null");
}

// The channel validates the text before it gets here; malformed text still gives a plain
// failure, never a crash or a read past the end.
TEST(Args, MalformedTextFailsCleanly) {
  // Each text breaks JSON at one spot: truncation, a trailing comma, a leading zero, a short or
  // unknown escape, a bare word, a lone minus, a bare dot or exponent, a raw newline in a string,
  // an unquoted key, or an extra bracket.
  const char* texts[] = {"{",
                         "{\"data\"",
                         "{\"data\":",
                         "{\"data\":[1,",
                         "{\"data\":[1,]}",
                         "{\"data\":[01]}",
                         "{\"data\":[1] \"x\":2}",
                         "{\"data\":[\"\\u12\"]}",
                         "{\"data\":[\"\\x\"]}",
                         "{\"data\":[tru]}",
                         "{\"data\":[-]}",
                         "{\"data\":[1.]}",
                         "{\"data\":[1e]}",
                         "{\"data\":[\"a\nb\"]}",
                         "{\"printer\":\"x\",}",
                         "{data:[1]}",
                         "{\"data\":[1]]}"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Every breakage gives the same plain failure, with no detail of where the text went wrong.
    EXPECT_EQ(data_result(Payload::from_json(text)),
              "error: invalid args `data` for command `imprimir_raw`: the arguments are not "
              "valid JSON");
  }
}

// Nesting costs heap, not stack.
TEST(Args, DeepNestingElsewhereInThePayload) {
  // A million nested arrays and then 100,000 nested objects come before the key sought; the
  // decoder has to get past both to find data.
  const std::size_t depth = 1'000'000;
  std::string text =
      "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"objects\":";
  for (std::size_t i = 0; i < 100'000; ++i) text += "{\"a\":";
  text += "1" + std::string(100'000, '}') + ",\"data\":[5]}";
  EXPECT_EQ(data_result(Payload::from_json(text)), "bytes: 5");
}

TEST(Args, LargeArrayDecodesEveryElementInOrder) {
  // 2^20 elements cycling through 0..255, so a lost, extra or reordered element shows up as a
  // mismatch.
  const std::size_t count = 1 << 20;
  std::string text = "{\"data\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(i % 256);
  }
  text += "]}";
  auto r = shell::decode_bytes(Payload::from_json(text), cmd, "data");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), count);
  // The index is streamed so a failure names the first element that differs.
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ((*r)[i], i % 256) << i;
}

}  // namespace

// A string where a sequence belongs is named in the failure whole, quoted a run at a time: each
// character's form is the same wherever it stands, escaped in the payload or not.
TEST(Args, AStringInTheFailureIsQuotedTheSameWhereverACharacterStands) {
  struct Piece {
    const char* json;    // as the payload has it
    const char* quoted;  // as the failure names it
  };
  const Piece pieces[] = {{"\\\"", "\\\""},     {"\\\\", "\\\\"},     {"\\t", "\\t"},
                          {"\\u0000", "\\0"},   {"\\u0001", "\\u{1}"}, {"\x7f", "\\u{7f}"},
                          {"\xC2\x85", "\\u{85}"}, {"\xC3\xA9", "\xC3\xA9"}, {"/", "/"}};
  for (const Piece& piece : pieces) {
    // The piece is tried at every offset from 0 to 17, followed by 0, 1, 8 or 9 more characters.
    for (std::size_t before = 0; before < 18; ++before) {
      for (std::size_t after : {0u, 1u, 8u, 9u}) {
        const std::string a(before, 'a'), b(after, 'b');
        // The expected line is the DATA_ERR literal joined at run time with the same runs and the
        // piece's quoted form.
        EXPECT_EQ(data_result(Payload::from_json("{\"data\":\"" + a + piece.json + b + "\"}")),
                  std::string(DATA_ERR("invalid type: string \"")) + a + piece.quoted + b +
                      "\", expected a sequence")
            << "piece " << piece.json << " after " << before;
      }
    }
  }
}
