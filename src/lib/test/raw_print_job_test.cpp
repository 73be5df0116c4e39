/*
 * Tests run_raw_print_job directly against the recording spooler, with no dispatcher in between.
 * Two parameterized tables cover how the printer is chosen, with the number of default and list
 * queries each choice costs, and the calls and message that follow each single failing step.
 * Standalone tests cover the document's name and data type, empty data, repeated jobs, short and
 * zero-byte writes, and data longer than one 32-bit write count. The large data lives in reserved
 * address space that the spooler is told not to read. Nearly every test ends by checking that the
 * handles opened and closed balance and that no handle was misused.
 */
#include "lib/raw_print_job.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spooler/recording_spooler.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

using spooler::Call;
using spooler::RecordingSpooler;
using zentrova::run_raw_print_job;

// The complete sequence of a job that succeeds, or whose failing step still lets every later call
// run.
const std::vector<Call> all_seven = {Call::open_printer, Call::start_doc, Call::start_page,
                                     Call::write,        Call::end_page,  Call::end_doc,
                                     Call::close_printer};

// Takes the names by value so each one can be moved into its record.
std::vector<spooler::PrinterRecord> records(std::vector<std::string> names) {
  std::vector<spooler::PrinterRecord> out;
  for (auto& n : names) out.push_back({std::move(n)});
  return out;
}

// Shared closing check: every opened handle was closed and no call used a handle that was not
// open.
void expect_balanced(const RecordingSpooler& s) {
  EXPECT_EQ(s.opened, s.closed);
  EXPECT_EQ(s.bad_handle_uses, 0u);
}

// ---- the printer choice rule ---------------------------------------------------------------

struct Choice {
  const char* label;
  std::optional<std::string> printer;
  std::vector<std::string> installed;
  std::optional<std::string> default_name;
  std::optional<std::string> opened;  // none: no printer could be chosen
  // Expected number of queries for the default printer; zero when a usable name is given.
  std::size_t default_calls;
  // Expected number of printer-list queries; nonzero only when the default cannot settle the
  // choice.
  std::size_t list_calls;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes in failure messages.
void PrintTo(const Choice& c, std::ostream* os) { *os << c.label; }

class ChoiceRule : public testing::TestWithParam<Choice> {};

TEST_P(ChoiceRule, ChoosesAndEnumeratesOnlyAsNeeded) {
  const Choice& c = GetParam();
  RecordingSpooler s;
  s.printers = records(c.installed);
  s.default_name = c.default_name;
  const std::vector<std::uint8_t> data = {0x1B, 0x40};
  // Any two-byte payload works here, since only the choice and the counters are checked.
  const auto failure = run_raw_print_job(s, c.printer, data);
  if (c.opened) {
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_FALSE(s.calls.empty());
    EXPECT_EQ(s.calls[0].printer, *c.opened);
    EXPECT_EQ(s.call_sequence(), all_seven);
  } else {
    // With no printer chosen, the job fails before any spooler call, so the call list stays empty.
    EXPECT_EQ(failure, "No hay impresora disponible");
    EXPECT_TRUE(s.calls.empty());
  }
  EXPECT_EQ(s.default_calls, c.default_calls);
  EXPECT_EQ(s.list_calls, c.list_calls);
  expect_balanced(s);
}

const std::vector<std::string> two = {"Cocina", "Caja"};

// A non-blank name is opened unchanged, even if it is not installed, with no queries at all. An
// absent or blank name, blank including Unicode White_Space but not the zero-width space, costs
// one default query. The list is queried only when there is no default or the default is not
// listed. Example, "default not listed": "  " is blank, and "Oficina" is not among
// {"Cocina","Caja"}, so there is one default query and one list query, and "Cocina" is opened.
const Choice choices[] = {
    Choice{"named", "Caja", two, "Cocina", "Caja", 0, 0},
    Choice{"named but not installed", "Barra", two, "Cocina", "Barra", 0, 0},
    Choice{"spaces kept", " Caja ", two, "Cocina", " Caja ", 0, 0},
    Choice{"zero width space is no blank", "\u200b", two, "Cocina", "\u200b", 0, 0},
    Choice{
        "NUL inside handed on", std::string("Ca\0ja", 5), two, {}, std::string("Ca\0ja", 5), 0, 0},
    Choice{"absent: default", std::nullopt, two, "Caja", "Caja", 1, 0},
    Choice{"empty: default", "", two, "Caja", "Caja", 1, 0},
    Choice{"ascii blanks: default", " \t\r\n\v\f", two, "Caja", "Caja", 1, 0},
    Choice{"no-break space: default", "\u00a0", two, "Caja", "Caja", 1, 0},
    Choice{"ideographic space: default", "\u3000 \u3000", two, "Caja", "Caja", 1, 0},
    Choice{"other White_Space: default", "\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205f", two,
           "Caja", "Caja", 1, 0},
    Choice{"no default: first listed", std::nullopt, two, std::nullopt, "Cocina", 1, 1},
    Choice{"default not listed: first listed", "  ", two, "Oficina", "Cocina", 1, 1},
    Choice{
        "default shares a first letter", std::nullopt, {"Caja", "Cajon"}, "Cajon", "Cajon", 1, 0},
    Choice{"nothing installed", std::nullopt, {}, std::nullopt, std::nullopt, 1, 1},
    Choice{"blank and nothing installed", "\u3000", {}, "Caja", std::nullopt, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, ChoiceRule, testing::ValuesIn(choices));

// ---- the spooler sequence and its failures -------------------------------------------------

struct Failure {
  Call failing;
  std::vector<Call> calls;
  std::optional<std::string> message;
};

// Names each generated case after its failing call.
void PrintTo(const Failure& f, std::ostream* os) { *os << spooler::call_name(f.failing); }

class FailureTable : public testing::TestWithParam<Failure> {};

// The quotes in the printer name show that the failure message quotes the name without escaping
// it.
TEST_P(FailureTable, EndsWhatWasStartedAndReports) {
  const Failure& f = GetParam();
  RecordingSpooler s;
  s.failing = {f.failing};
  const std::vector<std::uint8_t> data = {1, 2, 3};
  EXPECT_EQ(run_raw_print_job(s, "Caja \"1\"", data), f.message);
  EXPECT_EQ(s.call_sequence(), f.calls);
  expect_balanced(s);
}

// Each step's failure ends only what was already begun. A failed open closes nothing, a failed
// start_doc only closes the printer, and a failed start_page ends the document before closing.
const Failure failures[] = {
    Failure{
        Call::open_printer, {Call::open_printer}, "No se pudo abrir la impresora \"Caja \"1\"\""},
    Failure{Call::start_doc,
            {Call::open_printer, Call::start_doc, Call::close_printer},
            "La impresora \"Caja \"1\"\" no aceptó el trabajo (¿acepta RAW?)"},
    Failure{
        Call::start_page,
        {Call::open_printer, Call::start_doc, Call::start_page, Call::end_doc, Call::close_printer},
        "StartPagePrinter falló"},
    Failure{Call::write, all_seven, "WritePrinter falló (no se enviaron los datos)"},
    // The ending calls' results are not examined.
    Failure{Call::end_page, all_seven, std::nullopt},
    Failure{Call::end_doc, all_seven, std::nullopt},
    Failure{Call::close_printer, all_seven, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, FailureTable, testing::ValuesIn(failures));

// Every byte value from 0 to 255 once, so any altered or dropped byte shows up. calls[1] is
// start_doc and calls[3] is the single write.
TEST(RawPrintJob, SendsOneRawDocumentUnchanged) {
  RecordingSpooler s;
  std::vector<std::uint8_t> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(run_raw_print_job(s, "Caja", data), std::nullopt);
  EXPECT_EQ(s.call_sequence(), all_seven);
  EXPECT_EQ(s.calls[1].doc.document_name, "Zentrova");
  EXPECT_EQ(s.calls[1].doc.data_type, "RAW");
  EXPECT_EQ(s.calls[3].count, 256u);
  EXPECT_EQ(s.received, data);
  expect_balanced(s);
}

// Empty data still makes exactly one write, of count 0. A spooler that refuses that zero-byte
// write still fails the job.
TEST(RawPrintJob, EmptyDataIsOneWriteOfZeroBytes) {
  RecordingSpooler s;
  EXPECT_EQ(run_raw_print_job(s, "Caja", {}), std::nullopt);
  EXPECT_EQ(s.call_sequence(), all_seven);
  EXPECT_EQ(s.calls[3].count, 0u);

  RecordingSpooler refusing;
  refusing.writes = {{false, {}}};
  EXPECT_EQ(run_raw_print_job(refusing, "Caja", {}),
            "WritePrinter falló (no se enviaron los datos)");
  EXPECT_EQ(refusing.call_sequence(), all_seven);
}

// Only the write's failure is reported, and every ending call still runs despite failing itself.
TEST(RawPrintJob, EveryFailureAtOnceStillBalancesHandles) {
  RecordingSpooler s;
  s.failing = {Call::write, Call::end_page, Call::end_doc, Call::close_printer};
  EXPECT_EQ(run_raw_print_job(s, "Caja", std::vector<std::uint8_t>{1}),
            "WritePrinter falló (no se enviaron los datos)");
  EXPECT_EQ(s.call_sequence(), all_seven);
  expect_balanced(s);
}

// Each job opens its own handle, so two jobs give two complete sequences and two opens.
TEST(RawPrintJob, TwoJobsAreTwoDocuments) {
  RecordingSpooler s;
  const std::vector<std::uint8_t> data = {7};
  EXPECT_EQ(run_raw_print_job(s, "Caja", data), std::nullopt);
  EXPECT_EQ(run_raw_print_job(s, "Caja", data), std::nullopt);
  std::vector<Call> twice = all_seven;
  twice.insert(twice.end(), all_seven.begin(), all_seven.end());
  EXPECT_EQ(s.call_sequence(), twice);
  EXPECT_EQ(s.opened, 2u);
  expect_balanced(s);
}

// ---- short writes ----------------------------------------------------------------------------

TEST(RawPrintJob, ShortWritesAreCompleted) {
  RecordingSpooler s;
  // Trace for 10 bytes: the first write is offered 10 and takes 3. The next is offered the 7 from
  // offset 3 and takes 1. The script is then spent, so the write of 6 from offset 4 completes.
  s.writes = {{true, 3}, {true, 1}};
  std::vector<std::uint8_t> data = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  EXPECT_EQ(run_raw_print_job(s, "Caja", data), std::nullopt);
  EXPECT_EQ(s.received, data);
  std::vector<std::pair<std::ptrdiff_t, std::uint32_t>> writes;
  for (const auto& c : s.calls) {
    // The offset is worked out from the pointer the spooler was handed, which proves each retry
    // resumes exactly after the accepted bytes.
    if (c.call == Call::write) writes.emplace_back(c.data - data.data(), c.count);
  }
  const std::vector<std::pair<std::ptrdiff_t, std::uint32_t>> expected = {{0, 10}, {3, 7}, {4, 6}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(s.calls.back().call, Call::close_printer);
  expect_balanced(s);
}

// Each script ends in a write that takes nothing or fails outright, whether or not a partial write
// came first. Every case must give the write failure and still finish with the three ending calls.
TEST(RawPrintJob, WriteThatTakesNothingIsAFailure) {
  for (const auto& script : {std::deque<spooler::WriteStep>{{true, 0}},
                             std::deque<spooler::WriteStep>{{true, 2}, {true, 0}},
                             std::deque<spooler::WriteStep>{{true, 2}, {false, {}}}}) {
    RecordingSpooler s;
    s.writes = script;
    EXPECT_EQ(run_raw_print_job(s, "Caja", std::vector<std::uint8_t>{1, 2, 3, 4}),
              "WritePrinter falló (no se enviaron los datos)");
    const auto seq = s.call_sequence();
    // Asserted first so that taking the last three calls below can never reach before the start of
    // the sequence.
    ASSERT_GE(seq.size(), 7u);
    const std::vector<Call> ending = {Call::end_page, Call::end_doc, Call::close_printer};
    EXPECT_EQ(std::vector<Call>(seq.end() - 3, seq.end()), ending);
    expect_balanced(s);
  }
}

// Data past one write's 32-bit count goes in chunks. The buffer is address space only: the
// double does not touch the bytes.
class ReservedSpan {
 public:
  // Reserves the range without committing memory, with every access forbidden, so any read of the
  // bytes faults. A failed mmap becomes null, which the test asserts against.
  explicit ReservedSpan(std::size_t size) : size_(size) {
#ifdef _WIN32
    base_ = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
#else
    base_ = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base_ == MAP_FAILED) base_ = nullptr;
#endif
  }
  // Releases the whole reservation; nothing is done when the reservation failed.
  ~ReservedSpan() {
    if (!base_) return;
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, size_);
#endif
  }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(base_); }

 private:
  void* base_ = nullptr;
  std::size_t size_;
};

TEST(RawPrintJob, DataLongerThanOneWriteGoesInChunks) {
  // One past the largest 32-bit count plus five, so the data splits into a write of 0xFFFFFFFF
  // bytes and a write of the remaining 6.
  const std::size_t size = 0xFFFFFFFFull + 6;
  ReservedSpan span(size);
  ASSERT_NE(span.data(), nullptr);
  RecordingSpooler s;
  // Stops the spooler from copying the bytes, since the span cannot be read.
  s.keep_bytes = false;
  EXPECT_EQ(run_raw_print_job(s, "Caja", {span.data(), size}), std::nullopt);
  std::vector<std::pair<const std::uint8_t*, std::uint32_t>> writes;
  for (const auto& c : s.calls) {
    if (c.call == Call::write) writes.emplace_back(c.data, c.count);
  }
  const std::vector<std::pair<const std::uint8_t*, std::uint32_t>> expected = {
      {span.data(), 0xFFFFFFFFu}, {span.data() + 0xFFFFFFFFull, 6u}};
  EXPECT_EQ(writes, expected);
  expect_balanced(s);
}

}  // namespace
