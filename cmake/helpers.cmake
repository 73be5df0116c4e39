# Warnings are errors on every target of ours.
function(zentrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers
    # GCC 12 misreads std::string concatenation at -O3 as overlapping copies (its bug 105329).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
    # Source locations in reports are relative to the repository.
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endfunction()

# zentrova_library(name SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A library whose public headers live in <dir>/include.
function(zentrova_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  zentrova_warnings(${name})
endfunction()

# Where the Windows build's tests find the stand-in WebView2Loader.dll (tests/win): a program that
# links the shell imports the loader at load time, and the real runtime cannot run under Wine.
set(ZENTROVA_STAND_IN_LOADER_DIR ${CMAKE_BINARY_DIR}/webview2-stand-in)

# zentrova_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest. When cross-compiling,
# CTest runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
function(zentrova_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ZENTROVA_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZENTROVA_SHARED_DIR="${ZENTROVA_SHARED_DIR}"
    ZENTROVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  zentrova_warnings(${name})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(_labels unit)
  if(ARG_LABELS)
    set(_labels ${ARG_LABELS})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${_labels}")
  if(WIN32)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEPATH=${ZENTROVA_STAND_IN_LOADER_DIR}")
  endif()
endfunction()

# nlohmann-json, header-only: the build host's headers. The cross build sees them through a folder
# of their own, not the rest of the host's /usr/include.
find_path(ZENTROVA_JSON_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(zentrova_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_json_dir ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${_json_dir})
  file(CREATE_LINK ${ZENTROVA_JSON_DIR}/nlohmann ${_json_dir}/nlohmann SYMBOLIC)
  target_include_directories(zentrova_json SYSTEM INTERFACE ${_json_dir})
else()
  target_include_directories(zentrova_json SYSTEM INTERFACE ${ZENTROVA_JSON_DIR})
endif()
