# The printing bridge: the command dispatcher and the raw print job, with their tests.
# Included from src/CMakeLists.txt (after shell/ and platform/ are defined).

add_library(zentrova_printing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_print_job.cpp)
# Sources name their headers as "lib/...".
target_include_directories(zentrova_printing PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(zentrova_printing PUBLIC shell_core platform_spooler PRIVATE platform_base)
zentrova_warnings(zentrova_printing)

zentrova_test(printing_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/raw_print_job_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test/dispatcher_test.cpp
  DEPS zentrova_printing)


# Faults injected at every spooler step across many jobs; counts its own allocations.
zentrova_test(printing_fault_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/fault_test.cpp
  DEPS zentrova_printing)
