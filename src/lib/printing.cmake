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


# The fuzz target compiles the few shell sources the decoding needs, not the whole shell core:
# the fuzz build stays small enough for every test run.
zentrova_fuzz_target(imprimir_raw_args
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/imprimir_raw_args_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp ${CMAKE_CURRENT_LIST_DIR}/raw_print_job.cpp
          ${CMAKE_SOURCE_DIR}/shell/core/args.cpp ${CMAKE_SOURCE_DIR}/shell/core/reply.cpp
  DEPS platform_spooler platform_base zentrova_json
  DIR ${CMAKE_CURRENT_LIST_DIR}/fuzz)
if(TARGET fuzz_imprimir_raw_args)
  target_include_directories(fuzz_imprimir_raw_args PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..
    ${CMAKE_SOURCE_DIR}/shell/include ${CMAKE_SOURCE_DIR}/shell
    ${CMAKE_SOURCE_DIR}/platform/url/include ${CMAKE_SOURCE_DIR}/platform/urlpattern/include
    ${CMAKE_SOURCE_DIR}/platform/glob/include)
endif()
# Faults injected at every spooler step across many jobs; counts its own allocations.
zentrova_test(printing_fault_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/fault_test.cpp
  DEPS zentrova_printing)
