/*
 * Checks the scope wrappers against a RecordingSpooler that logs each call. Scopes end in reverse
 * order of their starts when they leave scope, and a failed start ends nothing of its own. A
 * moved-from wrapper makes no call, and a close reported as failing still counts as a release.
 */
#include "spooler/spooler.h"

#include <gtest/gtest.h>

#include <utility>

#include "spooler/recording_spooler.h"

namespace {

using spooler::Call;
using spooler::OpenPrinter;
using spooler::RecordingSpooler;
using spooler::StartedDocument;
using spooler::StartedPage;

TEST(Scopes, EndInReverseOrderOnTheWayOut) {
  RecordingSpooler s;
  {
    auto printer = OpenPrinter::open(s, "P");
    ASSERT_TRUE(printer);
    auto doc = StartedDocument::start(*printer, {"Zentrova", "RAW"});
    ASSERT_TRUE(doc);
    auto page = StartedPage::start(*printer);
    ASSERT_TRUE(page);
    EXPECT_EQ(s.open_handles(), 1u);
  }
  // Locals are destroyed in reverse order of declaration, so the page ends first, then the
  // document, then the printer.
  const std::vector<Call> expected = {Call::open_printer, Call::start_doc, Call::start_page,
                                      Call::end_page,     Call::end_doc,   Call::close_printer};
  EXPECT_EQ(s.call_sequence(), expected);
  EXPECT_EQ(s.open_handles(), 0u);
  EXPECT_EQ(s.bad_handle_uses, 0u);
}

TEST(Scopes, AFailedStartEndsNothingOfItsOwn) {
  RecordingSpooler s;
  s.failing = {Call::start_page};
  {
    auto printer = OpenPrinter::open(s, "P");
    auto doc = StartedDocument::start(*printer, {"Zentrova", "RAW"});
    EXPECT_FALSE(StartedPage::start(*printer));
  }
  // No end_page follows the failed start_page, but the document and printer started before it
  // still end.
  const std::vector<Call> expected = {Call::open_printer, Call::start_doc, Call::start_page,
                                      Call::end_doc, Call::close_printer};
  EXPECT_EQ(s.call_sequence(), expected);

  RecordingSpooler closed;
  closed.failing = {Call::open_printer};
  EXPECT_FALSE(OpenPrinter::open(closed, "P"));
  EXPECT_EQ(closed.call_sequence(), std::vector<Call>{Call::open_printer});
}

TEST(Scopes, MovedScopesEndOnce) {
  RecordingSpooler s;
  {
    auto printer = OpenPrinter::open(s, "P");
    OpenPrinter moved(std::move(*printer));
    auto doc = StartedDocument::start(moved, {"Zentrova", "RAW"});
    StartedDocument moved_doc(std::move(*doc));
    // Resetting the moved-from optionals runs their destructors, but they no longer own anything,
    // so only open_printer and start_doc are logged.
    printer.reset();
    doc.reset();
    EXPECT_EQ(s.calls.size(), 2u);
  }
  // Only moved_doc and moved end on scope exit, adding end_doc and close_printer for four calls in
  // all.
  EXPECT_EQ(s.calls.size(), 4u);
  EXPECT_EQ(s.open_handles(), 0u);
  EXPECT_EQ(s.bad_handle_uses, 0u);
}

// A close that reports failure still gives the handle back.
TEST(Scopes, FailingCloseStillReleases) {
  RecordingSpooler s;
  s.failing = {Call::close_printer};
  { auto printer = OpenPrinter::open(s, "P"); }
  EXPECT_EQ(s.opened, 1u);
  EXPECT_EQ(s.closed, 1u);
}

}  // namespace
