# The permission checker per call and the building of the capability tables.
zentrova_bench(permission_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/permission_bench.cpp
  DEPS zentrova_capability platform_runtime_alloc)
