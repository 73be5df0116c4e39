# The command channel: a page's call of a trivial command and its answer, against a bare
# WebKitGTK message round trip in the same web view (needs an X display).
zentrova_bench(channel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_bench.cpp DEPS shell DISPLAY)
target_link_libraries(channel_bench PRIVATE PkgConfig::WEBKITGTK)
zentrova_embed_assets(channel_bench ${CMAKE_SOURCE_DIR}/tests/shell/pages)
