#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/runtime.h"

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
  auto result = handle->join();
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, "a worker with a long descriptive name");
}

TEST(Runtime, PanicEndsOnlyItsThreadAndWritesTheReport) {
  testing::internal::CaptureStderr();
  auto handle = runtime::spawn<int>({"checker", 1 << 20}, []() -> int {
    return runtime::unwrap(base::Result<int>(base::Error{"bad literal"}));
  });
  ASSERT_TRUE(handle.ok());
  auto result = handle->join();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(err.rfind("\nthread 'checker' (", 0), 0u) << err;
  EXPECT_NE(err.find(") panicked at platform/runtime/test/runtime_test.cpp:"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\na checked value was an error: bad literal\n"), std::string::npos) << err;
}

TEST(Runtime, ThreadThatCannotBeCreatedIsAnError) {
  auto handle = runtime::spawn<int>({"too big", std::numeric_limits<std::size_t>::max() / 2},
                                    [] { return 1; });
  ASSERT_FALSE(handle.ok());
  EXPECT_NE(handle.error().message.find("(os error "), std::string::npos) << handle.error().message;
}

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
