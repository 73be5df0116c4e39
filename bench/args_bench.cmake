# The shell's argument decoding against a full JSON parse (the floor).
zentrova_bench(args_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/args_bench.cpp
  DEPS shell_core zentrova_json)
