/*
 * Drives zentrova::dispatch_command against a RecordingSpooler for the two printing commands,
 * impresoras and imprimir_raw. The dispatch helper builds a CommandCall whose reply handle records
 * every answer, and returns whether the call was handled together with the answers. The tests
 * check the JSON replies, the argument error messages and the spooler calls each command makes.
 * Every other name must go unhandled and unanswered, with the spooler untouched.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "spooler/recording_spooler.h"

namespace {

using shell::Payload;
using spooler::RecordingSpooler;

// count lets a test demand exactly one reply; ok and json keep the last one.
struct Answers {
  int count = 0;
  bool ok = false;
  std::string json;
};

struct Dispatched {
  bool handled;
  Answers answers;
};

// The answers live behind a shared pointer captured by the send callback, so replies land in them
// wherever the handle goes.
Dispatched dispatch(std::string command, Payload payload, RecordingSpooler& spooler) {
  auto answers = std::make_shared<Answers>();
  auto state = std::make_shared<shell::ReplyHandle::State>();
  state->command = command;
  state->send = [answers](bool ok, std::string json) {
    ++answers->count;
    answers->ok = ok;
    answers->json = std::move(json);
  };
  shell::CommandCall call{std::move(command),       std::move(payload), {}, {"main", "main"}, {},
                          shell::ReplyHandle(state)};
  const bool handled = zentrova::dispatch_command(std::move(call), spooler);
  // Set only after dispatch_command returns.
  state->dispatch_done = true;
  // Copies the answers as they stand at this point, so only replies sent during dispatch are seen.
  return {handled, *answers};
}

// Each name becomes a record with just that name; duplicates and order are kept.
std::vector<spooler::PrinterRecord> records(std::vector<std::string> names) {
  std::vector<spooler::PrinterRecord> out;
  for (auto& n : names) out.push_back({std::move(n)});
  return out;
}

// ---- impresoras ------------------------------------------------------------------------------

TEST(Impresoras, ListsNamesInOrderWithDuplicates) {
  // The list keeps its order and duplicates. Listing makes no recorded job call and never asks for
  // the default.
  RecordingSpooler s;
  s.printers = records({"Caja", "Cocina", "Caja"});
  const auto r = dispatch("impresoras", Payload::from_json("{}"), s);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.answers.count, 1);
  EXPECT_TRUE(r.answers.ok);
  EXPECT_EQ(r.answers.json, R"(["Caja","Cocina","Caja"])");
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(s.default_calls, 0u);
}

TEST(Impresoras, IgnoresThePayloadAndTheDefault) {
  // The payload is not read at all, whether it is JSON of any shape or bytes.
  for (Payload payload : {Payload::from_json(R"({"printer":5,"data":"x"})"),
                          Payload::from_json("[1,2]"), Payload::from_bytes({1, 2, 3})}) {
    RecordingSpooler s;
    s.printers = records({"A", "B"});  // no default set
    const auto r = dispatch("impresoras", std::move(payload), s);
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(r.answers.ok);
    EXPECT_EQ(r.answers.json, R"(["A","B"])");
  }
}

TEST(Impresoras, EmptyListAndNamesNeedingEscapes) {
  RecordingSpooler none;
  const auto empty = dispatch("impresoras", Payload::from_json("{}"), none);
  EXPECT_TRUE(empty.answers.ok);
  EXPECT_EQ(empty.answers.json, "[]");

  RecordingSpooler odd;
  odd.printers = records({"Caja \"2\"", "a\\b", "Impresora de cocina \xc3\xb1"});
  const auto r = dispatch("impresoras", Payload::from_json("{}"), odd);
  // Names are escaped with the same shell::json_string the expected text is built with.
  EXPECT_EQ(r.answers.json, "[" + shell::json_string("Caja \"2\"") + "," +
                                shell::json_string("a\\b") + "," +
                                shell::json_string("Impresora de cocina \xc3\xb1") + "]");
}

TEST(Impresoras, EnumeratesAfreshEachCall) {
  RecordingSpooler s;
  s.printers = records({"A"});
  EXPECT_EQ(dispatch("impresoras", Payload::from_json("{}"), s).answers.json, R"(["A"])");
  s.printers = records({"A", "B"});
  EXPECT_EQ(dispatch("impresoras", Payload::from_json("{}"), s).answers.json, R"(["A","B"])");
  // Each call lists the printers afresh; nothing is cached between calls.
  EXPECT_EQ(s.list_calls, 2u);
}

// ---- imprimir_raw ----------------------------------------------------------------------------

TEST(ImprimirRaw, PrintsAndResolvesNull) {
  RecordingSpooler s;
  s.printers = records({"A", "B"});
  s.default_name = "B";
  // The named printer wins over the default. The extra key is ignored, and bytes 0 and 255 go
  // through unchanged.
  const auto r = dispatch("imprimir_raw",
                          Payload::from_json(R"({"printer":"A","data":[27,64,0,255],"x":1})"), s);
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.answers.count, 1);
  EXPECT_TRUE(r.answers.ok);
  EXPECT_EQ(r.answers.json, "null");
  EXPECT_EQ(s.calls.front().printer, "A");
  EXPECT_EQ(s.received, (std::vector<std::uint8_t>{27, 64, 0, 255}));
  // Every printer opened is closed again.
  EXPECT_EQ(s.opened, s.closed);
}

TEST(ImprimirRaw, NullOrAbsentPrinterUsesTheChoiceRule) {
  // An absent, null or blank printer falls to the choice rule, which picks the default "B".
  for (const char* json :
       {R"({"data":[1]})", R"({"printer":null,"data":[1]})", R"({"printer":" ","data":[1]})"}) {
    RecordingSpooler s;
    s.printers = records({"A", "B"});
    s.default_name = "B";
    const auto r = dispatch("imprimir_raw", Payload::from_json(json), s);
    EXPECT_EQ(r.answers.json, "null") << json;
    EXPECT_EQ(s.calls.front().printer, "B") << json;
  }
}

TEST(ImprimirRaw, EmptyDataRunsTheJob) {
  RecordingSpooler s;
  s.printers = records({"A"});
  const auto r = dispatch("imprimir_raw", Payload::from_json(R"({"data":[]})"), s);
  EXPECT_EQ(r.answers.json, "null");
  // Empty data is still sent as one zero-byte write, so the job makes its full set of recorded
  // calls.
  EXPECT_EQ(s.calls.size(), 7u);
}

// A rejected argument: nothing enumerated, nothing printed.
struct Rejected {
  Payload payload;
  const char* message;
};

TEST(ImprimirRaw, ArgumentFailuresRejectBeforeAnySpoolerCall) {
  // printer is read before data: the bytes payload and the integer printer both fail on printer.
  // An array payload is not taken as positional arguments. 256, a float and a string each fail as
  // data.
  const Rejected cases[] = {
      {Payload::from_bytes({1, 2}),
       "invalid args `printer` for command `imprimir_raw`: command imprimir_raw expected a value "
       "for key printer but the IPC call used a bytes payload"},
      {Payload::from_json(R"({"printer":"A"})"),
       "invalid args `data` for command `imprimir_raw`: command imprimir_raw missing required "
       "key data"},
      {Payload::from_json(R"(["A",[1]])"),
       "invalid args `data` for command `imprimir_raw`: command imprimir_raw missing required "
       "key data"},
      {Payload::from_json(R"({"printer":5,"data":"bad"})"),
       "invalid args `printer` for command `imprimir_raw`: invalid type: integer `5`, expected "
       "a string"},
      {Payload::from_json(R"({"data":[1,256]})"),
       "invalid args `data` for command `imprimir_raw`: invalid value: integer `256`, expected "
       "u8"},
      {Payload::from_json(R"({"data":[1.0]})"),
       "invalid args `data` for command `imprimir_raw`: invalid type: floating point `1.0`, "
       "expected u8"},
      {Payload::from_json(R"({"data":"AQI="})"),
       "invalid args `data` for command `imprimir_raw`: invalid type: string \"AQI=\", expected "
       "a sequence"},
  };
  for (const auto& c : cases) {
    RecordingSpooler s;
    s.printers = records({"A"});
    s.default_name = "A";
    const auto r = dispatch("imprimir_raw", c.payload, s);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.answers.count, 1);
    EXPECT_FALSE(r.answers.ok);
    EXPECT_EQ(r.answers.json, shell::json_string(c.message));
    EXPECT_TRUE(s.calls.empty());
    // Rejected before any spooler call, and before any lookup of the list or the default.
    EXPECT_EQ(s.list_calls + s.default_calls, 0u);
  }
}

TEST(ImprimirRaw, JobFailuresRejectWithTheMessageAsAJsonString) {
  // No printers and no default: the choice rule finds nothing.
  RecordingSpooler none;
  auto r = dispatch("imprimir_raw", Payload::from_json(R"({"data":[1]})"), none);
  EXPECT_FALSE(r.answers.ok);
  EXPECT_EQ(r.answers.json, R"("No hay impresora disponible")");

  RecordingSpooler s;
  s.printers = records({"A"});
  s.open_listed_only = true;
  // A named printer skips the choice rule and is used untrimmed, so the quoted name in the message
  // keeps its spaces.
  r = dispatch("imprimir_raw", Payload::from_json(R"({"printer":" A ","data":[1]})"), s);
  EXPECT_FALSE(r.answers.ok);
  EXPECT_EQ(r.answers.json, shell::json_string("No se pudo abrir la impresora \" A \""));
  EXPECT_EQ(s.list_calls + s.default_calls, 0u);

  RecordingSpooler raw;
  raw.printers = records({"A"});
  // A failing start of the document still closes the printer it opened.
  raw.failing = {spooler::Call::start_doc};
  r = dispatch("imprimir_raw", Payload::from_json(R"({"data":[1]})"), raw);
  EXPECT_EQ(r.answers.json,
            shell::json_string("La impresora \"A\" no aceptó el trabajo (¿acepta RAW?)"));
  EXPECT_EQ(raw.opened, raw.closed);
}

// ---- names -----------------------------------------------------------------------------------

TEST(Dispatch, OtherNamesAreNotHandledNorAnswered) {
  // Names differing by case, whitespace, a suffix, a trailing NUL or a missing letter, an empty
  // name and a builtin name are all left to other handlers.
  const std::string names[] = {"Impresoras",
                               "IMPRIMIR_RAW",
                               "impresoras ",
                               " impresoras",
                               "imprimir_raw\n",
                               "imprimir",
                               "impresora",
                               "imprimir_raw2",
                               std::string("impresoras\0", 11),
                               "",
                               "builtin:app/name"};
  for (const auto& name : names) {
    RecordingSpooler s;
    s.printers = records({"A"});
    const auto r = dispatch(name, Payload::from_json(R"({"data":[1]})"), s);
    EXPECT_FALSE(r.handled) << name;
    // Unhandled calls get no reply at all, and the spooler is never used.
    EXPECT_EQ(r.answers.count, 0) << name;
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(s.list_calls + s.default_calls, 0u);
  }
}

}  // namespace
