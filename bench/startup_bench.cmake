# Start-up: the product started until its page's first request reaches a loopback server, against
# a bare WebKitGTK program opening the same address (needs an X display).
add_executable(startup_shell ${CMAKE_CURRENT_LIST_DIR}/startup_shell.cpp)
target_link_libraries(startup_shell PRIVATE zentrova_app platform_runtime_alloc)
zentrova_warnings(startup_shell)
add_executable(startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_bare.cpp)
target_link_libraries(startup_bare PRIVATE PkgConfig::WEBKITGTK)
zentrova_warnings(startup_bare)
zentrova_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp DISPLAY)
target_compile_definitions(startup_bench PRIVATE
  ZENTROVA_STARTUP_SHELL="$<TARGET_FILE:startup_shell>"
  ZENTROVA_STARTUP_BARE="$<TARGET_FILE:startup_bare>")
add_dependencies(startup_bench startup_shell startup_bare)
