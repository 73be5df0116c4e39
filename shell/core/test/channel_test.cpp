/*
 * Tests the reading of a channel message into either an Envelope (command name, callback and error
 * ids, key and payload) or a MalformedCall that still carries whatever key and ids could be read
 * around the fault. The payload's JSON is validated and kept as text rather than built into a
 * tree, and its nesting is counted against max_json_depth without recursion. With
 * PayloadText::view the payload text is a view into the message itself, so the message must
 * outlive the Envelope. Also tested here: the strict JSON validator is_json, padded base64
 * decoding, exact key comparison, the answer script and json_string escaping.
 */
#include "core/channel.h"

#include <gtest/gtest.h>

#include "shell/command.h"

#include <string>
#include <variant>

namespace {

using shell::detail::Envelope;
using shell::detail::MalformedCall;
using shell::detail::parse_envelope;

// Any key serves here; message() splices it in unescaped, so it must hold no quote or backslash.
constexpr const char* key = "rT9#x]2=wQ.v!Lk0+aZ@";

// Builds a call with command impresoras, callback 7, error 8 and the key, then appends the given
// member text unchanged, so a test can place a faulty or unusual payload member there.
std::string message(const std::string& payload_member) {
  return std::string(R"({"cmd":"impresoras","callback":7,"error":8,"key":")") + key + "\"," +
         payload_member + "}";
}

// The payload is kept byte for byte as the message held it, inner spaces and key order included,
// and is marked as JSON.
TEST(Envelope, ReadsAWellFormedCallAndKeepsThePayloadText) {
  const std::string payload = R"({"printer": "Caja 1", "data": [27, 64, 10], "x": {"y": [null]}})";
  auto parsed = parse_envelope(message(R"("payload": )" + payload));
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed)) << std::get<MalformedCall>(parsed).message;
  const Envelope& call = std::get<Envelope>(parsed);
  EXPECT_EQ(call.cmd, "impresoras");
  EXPECT_EQ(call.callback, 7u);
  EXPECT_EQ(call.error, 8u);
  EXPECT_EQ(call.key, key);
  EXPECT_EQ(call.payload.kind, shell::Payload::Kind::json);
  EXPECT_EQ(call.payload.json, payload);
}

// Blank space before and after the object, including CR LF, is accepted; 4294967295 is the largest
// error id accepted, and the payload text keeps its inner space.
TEST(Envelope, FieldOrderAndWhiteSpaceDoNotMatter) {
  auto parsed = parse_envelope(std::string(" \n{ \"payload\" : [ ] ,\t\"key\":\"") + key +
                               "\", \"error\" : 4294967295 ,\"callback\":0,\"cmd\":\"x\"}\r\n");
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
  EXPECT_EQ(std::get<Envelope>(parsed).error, 4294967295u);
  EXPECT_EQ(std::get<Envelope>(parsed).payload.json, "[ ]");
}

// The gate must see the name the page meant: escapes are read, not compared raw.
TEST(Envelope, CommandNameEscapesAreDecoded) {
  auto parsed = parse_envelope(std::string(R"({"cmd":"impresor\u0061s\ud83d\ude00\n","callback":1,)"
                                           R"("error":2,"payload":{},"key":")") +
                               key + "\"}");
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
  EXPECT_EQ(std::get<Envelope>(parsed).cmd, "impresoras\xF0\x9F\x98\x80\n");
}

// A bytes member carries base64 text, which is decoded into payload.bytes with the kind set to
// bytes; no JSON payload is kept.
TEST(Envelope, BytesPayloadIsDecodedFromBase64) {
  auto parsed = parse_envelope(message(R"("bytes":"G0AKAP8=")"));
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
  const shell::Payload& payload = std::get<Envelope>(parsed).payload;
  EXPECT_EQ(payload.kind, shell::Payload::Kind::bytes);
  EXPECT_EQ(payload.bytes, (std::vector<std::uint8_t>{0x1b, 0x40, 0x0a, 0x00, 0xff}));
}

// The payload's `data` sent as bytes beside a JSON object.
TEST(Envelope, DataBytesGoWithAnObjectPayload) {
  // payload.json stays the object text as sent; dataBytes only fills data_bytes. An empty
  // dataBytes string gives a present but empty vector, and a call without it leaves data_bytes
  // unset.
  auto parsed = parse_envelope(message(R"("payload":{"printer":"Caja 1"},"dataBytes":"G0AKAP8=")"));
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed)) << std::get<MalformedCall>(parsed).message;
  const shell::Payload& payload = std::get<Envelope>(parsed).payload;
  EXPECT_EQ(payload.kind, shell::Payload::Kind::json);
  EXPECT_EQ(payload.json, R"({"printer":"Caja 1"})");
  EXPECT_EQ(payload.data_bytes, (std::vector<std::uint8_t>{0x1b, 0x40, 0x0a, 0x00, 0xff}));
  auto empty = parse_envelope(message(R"("payload":{},"dataBytes":"")"));
  ASSERT_TRUE(std::holds_alternative<Envelope>(empty));
  EXPECT_EQ(std::get<Envelope>(empty).payload.data_bytes, std::vector<std::uint8_t>{});
  auto without = parse_envelope(message(R"("payload":{"data":[1]})"));
  ASSERT_TRUE(std::holds_alternative<Envelope>(without));
  EXPECT_FALSE(std::get<Envelope>(without).payload.data_bytes.has_value());

  struct Case {
    std::string member;
    std::string message;
  };
  // dataBytes is refused beside an array, a string or a bytes payload, when its padding is short,
  // when it is written with escapes even though they would decode to base64 characters, when it is
  // not a string, and when it appears twice.
  const Case bad[] = {
      {R"("payload":[],"dataBytes":"AA==")", "field `dataBytes` needs a JSON object as `payload`"},
      {R"("payload":"x","dataBytes":"AA==")", "field `dataBytes` needs a JSON object as `payload`"},
      {R"("bytes":"AA==","dataBytes":"AA==")",
       "field `dataBytes` needs a JSON object as `payload`"},
      {R"("payload":{},"dataBytes":"AA=")", "field `dataBytes` must be base64 text"},
      {R"("payload":{},"dataBytes":"\u0041A==")", "field `dataBytes` must be base64 text"},
      {R"("payload":{},"dataBytes":[0])", "field `dataBytes` must be a string"},
      {R"("payload":{},"dataBytes":"AA==","dataBytes":"AA==")", "duplicate field `dataBytes`"},
  };
  // Each member comes after the error id in message(), so every refusal still carries error id 8.
  for (const Case& c : bad) {
    auto refused = parse_envelope(message(c.member));
    ASSERT_TRUE(std::holds_alternative<MalformedCall>(refused)) << c.member;
    const MalformedCall& call = std::get<MalformedCall>(refused);
    EXPECT_EQ(call.message, "invalid channel message: " + c.message) << c.member;
    EXPECT_EQ(call.error, 8u) << c.member;
  }
}

// A faulty call keeps what could be read before and after the fault, so that a keyed call can
// still be answered on its error id.
TEST(Envelope, MalformedCallsKeepKeyAndErrorId) {
  // key_read and error_read state whether the MalformedCall holds a key and an error id once the
  // fault is met.
  struct Case {
    std::string text;
    std::string fault;
    bool key_read, error_read;
  };
  const std::string k = std::string("\"key\":\"") + key + "\"";
  // fault is matched as a substring, so "must be an integer" also matches the longer range
  // message. An error id written as a string is not read, and a fault between members stops the
  // reading, so a key placed after it is never read.
  const std::vector<Case> cases = {
      {"[1,2]", "not a JSON object", false, false},
      {"", "not a JSON object", false, false},
      {"{" + k + ",\"error\":3,\"callback\":1,\"payload\":{}}", "missing field `cmd`", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":5,\"payload\":{}}",
       "field `cmd` must be a string", true, true},
      {"{" + k + ",\"error\":3,\"callback\":-1,\"cmd\":\"a\",\"payload\":{}}",
       "field `callback` must be an integer from 0 to 4294967295", true, true},
      {"{" + k + ",\"error\":3,\"callback\":4294967296,\"cmd\":\"a\",\"payload\":{}}",
       "field `callback` must be an integer", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1.0,\"cmd\":\"a\",\"payload\":{}}",
       "field `callback` must be an integer", true, true},
      {"{" + k + ",\"error\":\"3\",\"callback\":1,\"cmd\":\"a\",\"payload\":{}}",
       "field `error` must be an integer", true, false},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"cmd\":\"b\",\"payload\":{}}",
       "duplicate field `cmd`", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"payload\":{},\"extra\":1}",
       "unknown field `extra`", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\"}", "missing field `payload`", true,
       true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"payload\":{},\"bytes\":\"\"}",
       "both `payload` and `bytes` given", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"bytes\":\"abc\"}",
       "field `bytes` must be base64 text", true, true},
      // A faulty value is skipped: what comes before and after it is still read.
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"payload\":{,}}", "malformed JSON",
       true, true},
      {"{\"error\":3,\"payload\":[1,,2]," + k + "}", "malformed JSON", true, true},
      // A fault between members still stops the reading.
      {"{\"error\":3 \"cmd\":\"a\"," + k + "}", "malformed JSON", false, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"payload\":{}} x",
       "text after the message's end", true, true},
      {"{" + k + ",\"error\":3,\"callback\":1,\"cmd\":\"a\",\"payload\":{}",
       "unexpected end of the message", true, true},
  };
  for (const Case& c : cases) {
    auto parsed = parse_envelope(c.text);
    ASSERT_TRUE(std::holds_alternative<MalformedCall>(parsed)) << c.text;
    const MalformedCall& bad = std::get<MalformedCall>(parsed);
    EXPECT_NE(bad.message.find(c.fault), std::string::npos) << c.text << " -> " << bad.message;
    EXPECT_EQ(bad.message.rfind("invalid channel message: ", 0), 0u) << bad.message;
    EXPECT_EQ(bad.key.has_value(), c.key_read) << c.text;
    EXPECT_EQ(bad.error.has_value(), c.error_read) << c.text;
  }
}

// Whatever is wrong in a call, and wherever its fields stand, its key and both ids are read, so
// that the page's promise is settled.
TEST(Envelope, KeyAndIdsAreReadAroundAnyFaultyMember) {
  // Every faulty member is tried both before and after the key and ids, so the reader must get
  // past a faulty value on either side and still read all three.
  const std::string k = std::string("\"key\":\"") + key + "\"";
  const std::string ids = "\"callback\":11,\"error\":12";
  // The NUL case gives its length, 11, explicitly so the NUL byte and the text after it stay in
  // the string; the 600-deep payload goes past the nesting limit.
  const std::vector<std::string> faulty_members = {
      R"("cmd":"\ud800")",                   // a lone surrogate escape
      R"("cmd":"\udc00x")",                  // a lone low surrogate
      "\"cmd\":\"\xff\"",                   // not UTF-8
      std::string("\"cmd\":\"a\0b\"", 11),  // a raw NUL inside a string
      R"("cmd":"a\q")",                      // an unknown escape
      R"("payload":{"a":[1,,2]})",           // a syntax fault deep inside the payload
      R"("payload":)" + std::string(600, '[') + std::string(600, ']'),  // too deep
      R"("\ud800":1)",                       // a faulty member name
      R"("payload":[tru])",
  };
  for (const std::string& member : faulty_members) {
    for (bool member_first : {true, false}) {
      const std::string text = member_first ? "{" + member + "," + ids + "," + k + "}"
                                            : "{" + k + "," + ids + "," + member + "}";
      auto parsed = parse_envelope(text);
      ASSERT_TRUE(std::holds_alternative<MalformedCall>(parsed)) << text;
      const MalformedCall& bad = std::get<MalformedCall>(parsed);
      EXPECT_EQ(bad.key, key) << text;
      EXPECT_EQ(bad.callback, 11u) << text;
      EXPECT_EQ(bad.error, 12u) << text;
      EXPECT_EQ(bad.message.rfind("invalid channel message: ", 0), 0u) << bad.message;
    }
  }
}

// Text cut short by a NUL would change the call's meaning: a NUL anywhere is a fault.
TEST(Envelope, ANulByteIsRefusedWhereverItStands) {
  // The NUL goes at the very end, before the closing brace and inside the command name; every
  // placement is refused, yet the key is still read.
  const std::string call = message(R"("payload":{})");
  ASSERT_TRUE(std::holds_alternative<Envelope>(parse_envelope(call)));
  for (std::size_t at : {call.size(), call.size() - 1, call.find("impresoras") + 3}) {
    std::string text = call;
    text.insert(at, std::string("\0junk", 5));
    auto parsed = parse_envelope(text);
    ASSERT_TRUE(std::holds_alternative<MalformedCall>(parsed)) << at;
    EXPECT_EQ(std::get<MalformedCall>(parsed).key, key) << at;
  }
}

// The reserve covers 9 + 19,999,999 + 2 = 20,000,010 characters: the prefix, a 0 followed by
// 9,999,999 copies of ,7, and the closing brackets.
TEST(Envelope, HugeFlatPayloadIsKeptAsText) {
  // Ten million elements: the channel scans them once and builds nothing per element.
  std::string payload = "{\"data\":[";
  payload.reserve(20'000'020);
  for (int i = 0; i < 10'000'000; ++i) payload += i == 0 ? "0" : ",7";
  payload += "]}";
  auto parsed = parse_envelope(message("\"payload\":" + payload));
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed));
  EXPECT_EQ(std::get<Envelope>(parsed).payload.json.size(), payload.size());
}

// Depth exactly max_json_depth is accepted and one level more is refused; a million levels would
// outrun the call stack of a recursive reader, so the error shows depth is counted iteratively.
TEST(Envelope, DeepNestingIsRefusedWithoutRecursion) {
  const std::size_t limit = shell::detail::max_json_depth;
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(
      std::holds_alternative<Envelope>(parse_envelope(message("\"payload\":" + nested(limit)))));
  // Far deeper than any call stack could follow.
  for (std::size_t depth : {limit + 1, std::size_t{1'000'000}}) {
    auto parsed = parse_envelope(message("\"payload\":" + nested(depth)));
    ASSERT_TRUE(std::holds_alternative<MalformedCall>(parsed));
    EXPECT_NE(std::get<MalformedCall>(parsed).message.find("nested deeper"), std::string::npos);
  }
}

// The grammar is strict: no leading zeros, bare dots, plus signs, NaN, trailing commas, unquoted
// or single-quoted strings, raw control characters, lone or reversed surrogate escapes, invalid
// UTF-8 such as overlong or cut-short sequences, and no text after the value.
TEST(Json, Validation) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"null", true},
      {" true ", true},
      {"false", true},
      {"0", true},
      {"-0.5e+10", true},
      {"1E3", true},
      {"\"\"", true},
      {"\"\\u00e9\\ud83d\\ude00 \\\" \\\\ \\/ \\b\\f\\n\\r\\t\"", true},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", true},
      {"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", true},
      {"[]", true},
      {"{}", true},
      {"", false},
      {"nul", false},
      {"True", false},
      {"01", false},
      {"-", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"+1", false},
      {"NaN", false},
      {"Infinity", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{a:1}", false},
      {"{\"a\" 1}", false},
      {"[1 2]", false},
      {"1 2", false},
      {"'a'", false},
      {"\"a", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"tab\there\"", false},
      {"\"\\ud800\"", false},
      {"\"\\udc00\\ud800\"", false},
      {"\"\\ud800\\u0041\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xE2\x82\"", false},
      {"\"\x80\"", false},
      {"[", false},
      {"]", false},
      {"{\"a\":1}}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::detail::is_json(c.text), c.ok) << c.text;
}

// Only the standard alphabet with full padding is accepted; URL-safe characters, spaces, missing
// padding, padding mid-text and non-zero left-over bits are refused. The two adjacent literals at
// the end join into one string.
TEST(Base64, DecodesPaddedStandardTextOnly) {
  using shell::detail::base64_decode;
  EXPECT_EQ(base64_decode(""), std::vector<std::uint8_t>{});
  EXPECT_EQ(base64_decode("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(base64_decode("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
  EXPECT_EQ(base64_decode("TQ=="), (std::vector<std::uint8_t>{'M'}));
  EXPECT_EQ(base64_decode("QQ=="), (std::vector<std::uint8_t>{'A'}));
  EXPECT_EQ(base64_decode("AA=="), (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(base64_decode("+/+/"), (std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}));
  // Padding whose left-over bits are not zero is not canonical.
  for (const char* bad : {"TQ", "TQ=", "T===", "TQ==TQ==", "TW-u", "TW_u", "TW u", "=TWu", "QR==",
                          "AB==", "TR==", "TWF=", "TWG=", "TWFu" "AB=="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

// Strings are equal only with the same length and bytes; a prefix, a longer string and the empty
// string all differ from the key, while two empty strings are equal.
TEST(Key, ComparisonIsExact) {
  using shell::detail::equal_constant_time;
  EXPECT_TRUE(equal_constant_time(key, key));
  EXPECT_TRUE(equal_constant_time("", ""));
  EXPECT_FALSE(equal_constant_time(key, "rT9#x]2=wQ.v!Lk0+aZ#"));
  EXPECT_FALSE(equal_constant_time(key, "rT9#x]2=wQ.v!Lk0+aZ"));
  EXPECT_FALSE(equal_constant_time(key, std::string(key) + "X"));
  EXPECT_FALSE(equal_constant_time(key, ""));
}

// The script checks that the global object exists before calling runCallback with the id and the
// answer text inserted unchanged.
TEST(Answer, ScriptCallsTheRegisteredCallback) {
  EXPECT_EQ(
      shell::detail::callback_script(42, "[\"a\"]"),
      "window.__ZENTROVA_INTERNALS__&&window.__ZENTROVA_INTERNALS__.runCallback(42,[\"a\"]);");
}

}  // namespace

// Long runs of plain text are scanned and copied a word at a time: a character that needs a
// look counts wherever it stands against the word's bounds, and at the text's end.
TEST(Json, EveryCharacterIsSeenWhereverItStandsInALongString) {
  // Each piece follows 0 to 17 letters and precedes 0, 1, 7, 8, 9 or 23, so it falls at every
  // offset within an 8-byte word and on both sides of word bounds.
  struct Piece {
    const char* raw;
    bool valid;
  };
  const Piece pieces[] = {{"\x01", false},         {"\x1f", false},         {"\"", false},
                          {"\\q", false},          {"\\n", true},           {"\\u00e9", true},
                          {"\x7f", true},          {"\xC3\xA9", true},      {"\xC3", false},
                          {"\xED\xA0\x80", false}, {"\xF0\x9F\x98\x80", true}, {" ", true}};
  for (const Piece& piece : pieces) {
    for (std::size_t before = 0; before < 18; ++before) {
      for (std::size_t after : {0u, 1u, 7u, 8u, 9u, 23u}) {
        const std::string text =
            "\"" + std::string(before, 'a') + piece.raw + std::string(after, 'b') + "\"";
        EXPECT_EQ(shell::detail::is_json(text), piece.valid)
            << "piece " << testing::PrintToString(std::string(piece.raw)) << " after " << before;
        // The same string as the payload of a call: read as a whole, the text kept as it is.
        const std::string call = message("\"payload\": " + text);
        auto parsed = parse_envelope(call);
        // A call must be accepted exactly when the string alone is valid JSON, and its payload
        // text must then come back unchanged.
        EXPECT_EQ(std::holds_alternative<Envelope>(parsed), piece.valid);
        if (piece.valid) {
          EXPECT_EQ(std::get<Envelope>(parsed).payload.json, text);
        }
      }
    }
  }
}

// For the shell, which lets the payload be copied out only for a call it lets through, the
// message is read the same way and the payload stands as a view into it.
TEST(Envelope, PayloadCanBeLeftInTheMessage) {
  // The escaped quote in the payload shows the text is kept raw, not unescaped; in view mode
  // payload_text points inside call's buffer, while copy mode leaves it unset.
  const std::string call = message(R"("payload": {"data": "a\"b"})");
  auto copied = parse_envelope(call);
  auto viewed = parse_envelope(call, shell::detail::PayloadText::view);
  ASSERT_TRUE(std::holds_alternative<Envelope>(copied));
  ASSERT_TRUE(std::holds_alternative<Envelope>(viewed));
  const Envelope& view = std::get<Envelope>(viewed);
  ASSERT_TRUE(view.payload_text.has_value());
  EXPECT_EQ(*view.payload_text, std::get<Envelope>(copied).payload.json);
  EXPECT_GE(view.payload_text->data(), call.data());
  EXPECT_LE(view.payload_text->data() + view.payload_text->size(), call.data() + call.size());
  EXPECT_FALSE(std::get<Envelope>(copied).payload_text.has_value());
  // A bytes payload is decoded either way, escaped or not.
  auto bytes = parse_envelope(message(R"("bytes":"G0AK\/w==")"), shell::detail::PayloadText::view);
  ASSERT_TRUE(std::holds_alternative<Envelope>(bytes));
  EXPECT_EQ(std::get<Envelope>(bytes).payload.bytes,
            (std::vector<std::uint8_t>{0x1b, 0x40, 0x0a, 0xff}));
}

// Answers are escaped a run at a time too; each character's escape is the same wherever it
// stands.
TEST(Answer, JsonStringEscapesEveryCharacterWhereverItStands) {
  struct Piece {
    const char* raw;
    const char* escaped;
  };
  const Piece pieces[] = {{"\"", "\\\""},          {"\\", "\\\\"},
                          {"\n", "\\n"},           {"\x01", "\\u0001"},
                          {"\x1f", "\\u001f"},     {"\x7f", "\x7f"},
                          {"\xC3\xA9", "\xC3\xA9"}, {"\xE2\x80\xA8", "\\u2028"},
                          {"\xC3", "\xEF\xBF\xBD"}, {"/", "/"}};
  for (const Piece& piece : pieces) {
    for (std::size_t before = 0; before < 18; ++before) {
      // Lengths of 0, 1, 8 and 9 after the piece put the end of the run on both sides of an 8-byte
      // word.
      for (std::size_t after : {0u, 1u, 8u, 9u}) {
        const std::string a(before, 'a'), b(after, 'b');
        EXPECT_EQ(shell::json_string(a + piece.raw + b), "\"" + a + piece.escaped + b + "\"")
            << "piece " << testing::PrintToString(std::string(piece.raw)) << " after " << before;
      }
    }
  }
}
