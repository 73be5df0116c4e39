# The shell's argument decoding against a full JSON parse (the floor).
find_package(nlohmann_json REQUIRED)
zentrova_bench(args_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/args_bench.cpp
  DEPS shell_core nlohmann_json::nlohmann_json)
