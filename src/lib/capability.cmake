# Capability tables: the permission manifests and the resolved command table.
# The permission checker itself is part of shell_core.

add_library(zentrova_capability STATIC ${CMAKE_CURRENT_LIST_DIR}/capability.cpp)
target_include_directories(zentrova_capability PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zentrova_capability PUBLIC shell_core platform_urlpattern platform_glob
  PRIVATE platform_runtime)
target_compile_definitions(zentrova_capability PUBLIC
  ZENTROVA_VENDOR_HOST="${ZENTROVA_VENDOR_HOST}")
zentrova_warnings(zentrova_capability)

zentrova_test(capability_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/capability_test.cpp
  DEPS zentrova_capability platform_runtime platform_runtime_alloc)

# Only the shell sources that reading and gating a call need, not the whole shell core.
zentrova_fuzz_target(channel_gate
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/channel_gate_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/capability.cpp
          ${CMAKE_SOURCE_DIR}/shell/core/channel.cpp ${CMAKE_SOURCE_DIR}/shell/core/gate.cpp
          ${CMAKE_SOURCE_DIR}/shell/core/origin.cpp ${CMAKE_SOURCE_DIR}/shell/core/permissions.cpp
  DEPS platform_url platform_urlpattern platform_glob platform_runtime platform_base zentrova_json
  DIR ${CMAKE_CURRENT_LIST_DIR}/fuzz)
if(TARGET fuzz_channel_gate)
  target_include_directories(fuzz_channel_gate PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..
    ${CMAKE_SOURCE_DIR}/shell/include ${CMAKE_SOURCE_DIR}/shell)
  target_compile_definitions(fuzz_channel_gate PRIVATE ZENTROVA_VENDOR_HOST="${ZENTROVA_VENDOR_HOST}")
endif()
