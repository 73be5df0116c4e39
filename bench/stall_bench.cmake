# One 50 MB channel message: the longest stall of the shell's main loop, against the bare engine
# delivering the same text (needs an X display). The smoke run sends 1 MiB.
zentrova_bench(stall_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stall_bench.cpp
  DEPS shell zentrova_printing DISPLAY SMOKE_ARGS --message_mib=1)
target_link_libraries(stall_bench PRIVATE PkgConfig::WEBKITGTK)
zentrova_embed_assets(stall_bench ${CMAKE_SOURCE_DIR}/tests/shell/pages)
