# The command channel: a page's trivial built-in call and its answer, 1,000 in a row, against a
# bare WebKitGTK web view answering script messages at once (needs an X display).
zentrova_bench(channel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_bench.cpp DEPS shell DISPLAY)
target_link_libraries(channel_bench PRIVATE PkgConfig::WEBKITGTK)
zentrova_embed_assets(channel_bench ${CMAKE_SOURCE_DIR}/tests/shell/pages)
