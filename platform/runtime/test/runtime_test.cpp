/*
 * Checks the runtime's thread support through its public calls. It covers the first thread's name,
 * and a spawned thread's name and returned value. It checks that a panic ends only its own thread
 * and writes a report to stderr, and how a thread that cannot be created is described. It also
 * checks that a failed allocation ends the whole process with the size it asked for, and on
 * Windows that the system itself describes the first thread as "main".
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/runtime.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(Runtime, MainThreadIsNamedMain) {
  EXPECT_TRUE(runtime::is_main_thread());
  EXPECT_EQ(runtime::current_thread_name(), "main");
}

TEST(Runtime, SpawnedThreadHasItsNameAndItsResult) {
  auto handle = runtime::spawn<std::string>({"a worker with a long descriptive name", 8 << 20}, [] {
    return runtime::current_thread_name() + (runtime::is_main_thread() ? " on main" : "");
  });
  ASSERT_TRUE(handle.ok()) << handle.error().message;
  // join gives a Result holding an optional: ok means the join itself worked, and an empty
  // optional means the body did not return a value.
  auto result = handle->join();
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  // The full name comes back unshortened, and the missing " on main" suffix shows the body did not
  // run on the main thread.
  EXPECT_EQ(**result, "a worker with a long descriptive name");
}

TEST(Runtime, PanicEndsOnlyItsThreadAndWritesTheReport) {
  // Capture must start before the spawn, because the report is written from the other thread while
  // join waits.
  testing::internal::CaptureStderr();
  auto handle = runtime::spawn<int>({"checker", 1 << 20}, []() -> int {
    // Unwrapping an error Result panics inside the spawned thread, so join still succeeds but has
    // no value.
    return runtime::unwrap(base::Result<int>(base::Error{"bad literal"}));
  });
  ASSERT_TRUE(handle.ok());
  auto result = handle->join();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->has_value());
  // rfind with position 0 matches only at the start, so the report must begin with a newline and
  // the thread's quoted name.
  EXPECT_EQ(err.rfind("\nthread 'checker' (", 0), 0u) << err;
  // The location expected is this test file, where the unwrap was called, not a runtime source
  // file.
  EXPECT_NE(err.find(") panicked at platform/runtime/test/runtime_test.cpp:"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\na checked value was an error: bad literal\n"), std::string::npos) << err;
}

TEST(Runtime, ThreadThatCannotBeCreatedIsAnError) {
  // Half the largest size_t cannot be granted, so spawn itself fails rather than join.
  auto handle = runtime::spawn<int>({"too big", std::numeric_limits<std::size_t>::max() / 2},
                                    [] { return 1; });
  ASSERT_FALSE(handle.ok());
  // The diagnostic form: the code, its kind and the system's text.
  const std::string& message = handle.error().message;
  EXPECT_EQ(message.rfind("Os { code: ", 0), 0u) << message;
  EXPECT_NE(message.find(", kind: "), std::string::npos) << message;
  EXPECT_NE(message.find(", message: \""), std::string::npos) << message;
  // Rules out an empty system text, which would still pass the find above.
  EXPECT_EQ(message.find("message: \"\""), std::string::npos) << "no system text: " << message;
  EXPECT_EQ(message.substr(message.size() - 3), "\" }") << message;
}

#ifdef _WIN32
// The system's own description of the first thread, as a debugger or a crash report shows it.
TEST(Runtime, MainThreadIsDescribedAsMainToTheSystem) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, so that on a system without this function the test skips instead of
  // failing to load.
  const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get_description) GTEST_SKIP() << "the system keeps no thread descriptions";
  ASSERT_TRUE(runtime::is_main_thread());
  PWSTR description = nullptr;
  ASSERT_TRUE(SUCCEEDED(get_description(GetCurrentThread(), &description)));
  // A null description is read as the empty string, which then fails the check below.
  const std::wstring text = description ? description : L"";
  LocalFree(description);
  EXPECT_EQ(text, L"main");
}
#endif

TEST(RuntimeDeathTest, FailedAllocationEndsTheProcessWithItsSize) {
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
  EXPECT_DEATH(
      {
        char* volatile p = new char[huge];
        p[0] = 1;
      },
      "memory allocation of " + std::to_string(huge) + " bytes failed");
}

}  // namespace
