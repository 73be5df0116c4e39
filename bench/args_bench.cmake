# The shell's argument decoding against simdjson parsing the same text (the floor).
find_package(simdjson REQUIRED)
zentrova_bench(args_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/args_bench.cpp
  DEPS shell_core simdjson::simdjson)
