# The print command with 1 MiB of data, from the page's call in the real engine to the job handed
# to a private cupsd, against `lp -o raw` of the same bytes into the same queue (needs an X
# display and cupsd; without either it says so and reports nothing).
zentrova_bench(print_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp
  DEPS shell zentrova_printing DISPLAY)
target_link_libraries(print_bench PRIVATE PkgConfig::WEBKITGTK)
target_compile_definitions(print_bench PRIVATE
  ZENTROVA_CUPS_FIXTURE="${CMAKE_SOURCE_DIR}/tests/e2e/cups_fixture.sh")
zentrova_embed_assets(print_bench ${CMAKE_SOURCE_DIR}/tests/shell/pages)
