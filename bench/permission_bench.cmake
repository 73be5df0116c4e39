# The gate per page call on the program's real table.
zentrova_bench(permission_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/permission_bench.cpp
  DEPS zentrova_capability platform_runtime_alloc)
