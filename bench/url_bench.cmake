# The URL parser against two floors: the Rust `url` crate, built offline by Debian's cargo from
# Debian's crate sources into the build tree (nothing of it reaches the product or the tests),
# and Node.js's URL.
find_program(ZENTROVA_CARGO cargo PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(ZENTROVA_RUSTC rustc PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_floor_src ${CMAKE_CURRENT_LIST_DIR}/url_floor)
set(_floor_dir ${CMAKE_CURRENT_BINARY_DIR}/url_floor)
set(_floor_lib ${_floor_dir}/target/release/liburl_floor.a)
file(WRITE ${_floor_dir}/home/config.toml
  "[source.crates-io]\nreplace-with = \"debian\"\n"
  "[source.debian]\ndirectory = \"/usr/share/cargo/registry\"\n"
  "[net]\noffline = true\n")
add_custom_command(
  OUTPUT ${_floor_lib}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_floor_src}/Cargo.toml ${_floor_dir}/Cargo.toml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_floor_dir}/src
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_floor_src}/src/lib.rs ${_floor_dir}/src/lib.rs
  COMMAND ${CMAKE_COMMAND} -E env CARGO_HOME=${_floor_dir}/home RUSTC=${ZENTROVA_RUSTC}
          ${ZENTROVA_CARGO} build --quiet --release --offline
          --manifest-path ${_floor_dir}/Cargo.toml --target-dir ${_floor_dir}/target
  DEPENDS ${_floor_src}/Cargo.toml ${_floor_src}/src/lib.rs
  COMMENT "Building the URL benchmark's floor (Rust url crate)"
  VERBATIM)
add_custom_target(url_floor DEPENDS ${_floor_lib})
add_library(url_floor_lib STATIC IMPORTED)
set_target_properties(url_floor_lib PROPERTIES IMPORTED_LOCATION ${_floor_lib})
add_dependencies(url_floor_lib url_floor)

find_package(Threads REQUIRED)
zentrova_bench(url_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp
  DEPS platform_url zentrova_json url_floor_lib)
target_link_libraries(url_bench PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
# The second floor, Node.js's URL, runs in a child process when Node.js is installed.
find_program(ZENTROVA_NODE node)
if(NOT ZENTROVA_NODE)
  set(ZENTROVA_NODE "")
endif()
target_compile_definitions(url_bench PRIVATE ZENTROVA_NODE="${ZENTROVA_NODE}"
  ZENTROVA_NODE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/url_floor_node.js")
