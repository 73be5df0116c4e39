// The start-up's fatal errors, each in a child process: status 101 and the report on stderr.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "lib/app.h"

namespace {

std::string capture_path(const std::string& name) {
  return testing::TempDir() + "zentrova_startup_" + name + ".txt";
}

// In the child: the standard error stream goes to a file the parent reads afterwards.
void redirect_stderr(const std::string& path) {
  std::fflush(stderr);
#ifdef _WIN32
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
  _dup2(fd, 2);
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ::dup2(fd, 2);
#endif
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct FailureCase {
  const char* name;
  zentrova::RunOptions options;
  const char* thread;   // the reporting thread
  const char* message;  // the start of the report's message line
  bool fixed_line;      // run's line after a failed context builder
};

// A context value that does not parse or compile: the builder's thread reports, then run's line.
template <class Change>
FailureCase bad_value(const char* name, Change change) {
  FailureCase c{name, {}, "builds the generated app context", "a checked value was an error: ",
                true};
  change(c.options.literals);
  return c;
}
FailureCase bad_url() {
  return bad_value("bad_window_url", [](auto& l) { l.window_url = "https://exa mple.com/"; });
}
FailureCase bad_dev_url() {
  return bad_value("bad_dev_url", [](auto& l) { l.dev_url = "not a url"; });
}
FailureCase bad_version() {
  return bad_value("bad_version", [](auto& l) { l.version = "1.0.03"; });
}
FailureCase bad_pattern() {
  return bad_value("bad_last_pattern", [](auto& l) {
    l.capability.last_key_pattern_override = "no scheme here";
  });
}
FailureCase thread_refused() {
  // The system error in its diagnostic form.
  FailureCase c{"thread_refused", {}, "main", "unable to create thread with 8MiB stack: Os { code: ",
                false};
  c.options.context_stack_size = std::numeric_limits<std::size_t>::max() / 2;
  return c;
}

class StartupFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, EndsWith101AndTheReport) {
  const FailureCase& c = GetParam();
  const std::string path = capture_path(c.name);
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        redirect_stderr(path);
        zentrova::run_with(c.options);
      },
      testing::ExitedWithCode(101), "");
  const std::string err = read_file(path);
  const std::string head = std::string("\nthread '") + c.thread + "' (";
  EXPECT_EQ(err.rfind(head, 0), 0u) << err;
  const std::size_t message = err.find(std::string(":\n") + c.message);
  EXPECT_NE(message, std::string::npos) << err;
  const std::string fixed = "the generated application context failed during creation\n";
  if (c.fixed_line) {
    ASSERT_GE(err.size(), fixed.size());
    EXPECT_EQ(err.substr(err.size() - fixed.size()), fixed) << err;
    EXPECT_LT(message, err.size() - fixed.size());
  } else {
    EXPECT_EQ(err.find(fixed), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupFailure,
                         testing::Values(bad_url(), bad_dev_url(), bad_version(), bad_pattern(),
                                         thread_refused()),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors of other types than the shell's own that leave a start-up step end the process just
// the same: the report, then status 101.
TEST(StartupErrors, AnyErrorOutOfTheStepsIsReportedAndEndsWith101) {
  struct Case {
    const char* name;
    void (*step)();
    const char* message;
  };
  const Case cases[] = {
      {"std_exception", [] { throw std::runtime_error("the web view's folder is read-only"); },
       "the web view's folder is read-only"},
      {"unknown_type", [] { throw 42; }, "an error of unknown type ended the start-up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = capture_path(c.name);
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
          redirect_stderr(path);
          zentrova::run_steps(c.step);
        },
        testing::ExitedWithCode(101), "");
    const std::string err = read_file(path);
    EXPECT_EQ(err.rfind("\nthread 'main' (", 0), 0u) << err;
    EXPECT_NE(err.find(std::string(":\n") + c.message + "\n"), std::string::npos) << err;
  }
}

}  // namespace
