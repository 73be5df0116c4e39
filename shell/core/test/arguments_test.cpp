// The one reading of a payload: what the whole text must be, and the bytes decoded on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/args.h"

namespace {

using shell::Arguments;
using shell::Payload;

constexpr const char* cmd = "imprimir_raw";

std::string bytes_of(Arguments& args) {
  auto r = args.bytes(cmd, "data");
  if (!r) return "error: " + r.error().message;
  std::string out = "bytes:";
  for (auto b : *r) out += " " + std::to_string(b);
  return out;
}

std::string printer_of(const Arguments& args) {
  auto r = args.optional_string(cmd, "printer");
  if (!r) return "error: " + r.error().message;
  return *r ? "value: " + **r : std::string("none");
}

const std::string not_json_data =
    "error: invalid args `data` for command `imprimir_raw`: the arguments are not valid JSON";
const std::string not_json_printer =
    "error: invalid args `printer` for command `imprimir_raw`: the arguments are not valid JSON";

// Text after the value, and strings that are not UTF-8, make the whole payload unreadable, for
// every key and whether the key's array is decoded while reading or later.
TEST(Arguments, RefusesWhatIsNotOneJsonValue) {
  const char* texts[] = {
      "{\"k\":\"\"}r",
      "{\"data\":[1]} x",
      "{\"data\":[1]}{}",
      "{\"data\":[1]},",
      "[1] 2",
      "null x",
      "[1,",
      "\"open",
      "{\"k\":\"\xff\"}",
      "{\"data\":[1],\"k\":\"a\xc3\"}",     // a sequence cut short by the quote
      "{\"k\":\"\xc0\xaf\"}",               // overlong "/"
      "{\"k\":\"\xe0\x80\xaf\"}",           // overlong, three bytes
      "{\"k\":\"\xed\xa0\x80\"}",           // a surrogate
      "{\"k\":\"\xf4\x90\x80\x80\"}",       // above U+10FFFF
      "{\"k\":\"\xf5\x80\x80\x80\"}",
      "{\"k\":\"\x80\"}",                   // a continuation byte alone
      "{\"k\xff\":1,\"data\":[1]}",         // in a key
      "{\"data\":[\"\xff\"]}",              // in an element
      "{\"data\":[256,tru]}",               // the text after the first bad element still counts
      "{\"data\":[1,2,]}",
      "{\"data\":[0255]}",
      "{\"data\":[25 5]}",
      "{\"data\":[1]]}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Payload payload = Payload::from_json(text);
    for (const bool while_reading : {true, false}) {
      Arguments args = while_reading ? Arguments(payload, {"data"}) : Arguments(payload);
      EXPECT_EQ(printer_of(args), not_json_printer);
      EXPECT_EQ(bytes_of(args), not_json_data);
    }
    EXPECT_FALSE(shell::decode_bytes(Payload::from_json(text), cmd, "data"));
    EXPECT_FALSE(shell::decode_optional_string(Payload::from_json(text), cmd, "printer"));
  }
}

TEST(Arguments, AcceptsWellFormedText) {
  struct Row {
    const char* json;
    const char* printer;
    const char* data;
  };
  const Row rows[] = {
      {"{\"data\":[1]} \n\t\r", "none", "bytes: 1"},
      {"{\"printer\":\"\xf4\x8f\xbf\xbf\xef\xbf\xbf\xed\x9f\xbf\xee\x80\x80\",\"data\":[]}",
       "value: \xf4\x8f\xbf\xbf\xef\xbf\xbf\xed\x9f\xbf\xee\x80\x80", "bytes:"},
      {"{\"printer\":\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xf0\x90\x80\x80\",\"data\":[0]}",
       "value: \xc2\x80\xdf\xbf\xe0\xa0\x80\xf0\x90\x80\x80", "bytes: 0"},
      {" [1,2] ", "none",
       "error: invalid args `data` for command `imprimir_raw`: command imprimir_raw missing "
       "required key data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const Payload payload = Payload::from_json(row.json);
    Arguments args(payload, {"data"});
    EXPECT_EQ(printer_of(args), row.printer);
    EXPECT_EQ(bytes_of(args), row.data);
  }
}

// The bytes decoded during the reading are those a later decoding of the same array gives, on
// the common elements and on every way off them.
TEST(Arguments, BytesDecodedWhileReadingEqualALaterDecoding) {
  const char* texts[] = {
      R"({"data":[0,9,10,99,100,199,200,249,250,255]})",
      R"({"data":[ 1 , 2 ,3 ,4, 5 ]})",
      "{\"data\":[1,\n2,\r\n3\t]}",
      R"({"data":[1,-0,2]})",
      R"({"data":[-0.0]})",
      R"({"data":[256]})",
      R"({"data":[2555]})",
      R"({"data":[1000000000000000000000]})",
      R"({"data":[-1]})",
      R"({"data":[25e1]})",
      R"({"data":[2.0]})",
      R"({"data":[7,"x",256]})",
      R"({"data":[7,256,"x"]})",
      R"({"data":[7,[1],8]})",
      R"({"data":[256],"data":[1]})",
      R"({"data":[1],"data":[256]})",
      R"({"data":[1],"data":"x"})",
      R"({"data":"x","data":[1]})",
      R"({"\u0064ata":[5],"printer":null})",
      R"({"data":[3],"other":[300]})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Payload payload = Payload::from_json(text);
    Arguments reading(payload, {"data"});
    Arguments later(payload);
    const std::string expected = bytes_of(later);
    EXPECT_EQ(bytes_of(reading), expected);
    EXPECT_EQ(shell::decode_bytes(Payload::from_json(text), cmd, "data").ok(),
              expected.starts_with("bytes:"));
  }
}

TEST(Arguments, OneReadingServesEveryKey) {
  const Payload payload =
      Payload::from_json(R"({"printer":"Caja 1","data":[27,64],"id":7,"x":0.5})");
  Arguments args(payload, {"data"});
  EXPECT_EQ(printer_of(args), "value: Caja 1");
  EXPECT_EQ(bytes_of(args), "bytes: 27 64");
  EXPECT_EQ(args.u32(cmd, "id").value(), 7u);
  EXPECT_EQ(args.number(cmd, "x").value(), 0.5);
  EXPECT_EQ(args.raw(cmd, "data").value().value(), "[27,64]");
  EXPECT_EQ(args.string(cmd, "printer").value(), "Caja 1");
}

// Bytes sent beside the text are the member `data`, whichever way it is read, and win over a
// member of that name in the text, as a later duplicate would.
TEST(Arguments, DataBytesAreTheMemberData) {
  Payload payload = Payload::from_json(R"({"printer":"Caja 1","data":"text's own","id":7})");
  payload.data_bytes = std::vector<std::uint8_t>{0, 27, 255};
  Arguments args(payload, {"data"});
  EXPECT_EQ(printer_of(args), "value: Caja 1");
  EXPECT_EQ(bytes_of(args), "bytes: 0 27 255");
  EXPECT_EQ(bytes_of(args), "bytes: 0 27 255");
  EXPECT_EQ(args.u32(cmd, "id").value(), 7u);
  EXPECT_EQ(args.raw(cmd, "data").value().value(), "[0,27,255]");
  EXPECT_EQ(args.string(cmd, "data").error().message,
            "invalid args `data` for command `imprimir_raw`: invalid type: sequence, expected a "
            "string");
  EXPECT_EQ(args.u32(cmd, "data").error().message,
            "invalid args `data` for command `imprimir_raw`: invalid type: sequence, expected u32");
  // The text it is read as lives with the payload.
  EXPECT_EQ(shell::decode_raw(payload, cmd, "data").value().value(), "[0,27,255]");
  EXPECT_EQ(shell::decode_bytes(payload, cmd, "data").value(),
            (std::vector<std::uint8_t>{0, 27, 255}));

  Payload empty = Payload::from_json("{}");
  empty.data_bytes = std::vector<std::uint8_t>{};
  Arguments none(empty, {"data"});
  EXPECT_EQ(bytes_of(none), "bytes:");
  EXPECT_EQ(none.raw(cmd, "data").value().value(), "[]");

  // Text that is not JSON stays unreadable, bytes or not.
  Payload broken = Payload::from_json("{\"printer\":");
  broken.data_bytes = std::vector<std::uint8_t>{1};
  Arguments unreadable(broken, {"data"});
  EXPECT_EQ(bytes_of(unreadable), not_json_data);
  EXPECT_EQ(printer_of(unreadable), not_json_printer);
}

}  // namespace
