# The fuzz build (option ZENTROVA_FUZZ): every library is compiled with coverage for libFuzzer and
# with AddressSanitizer and UBSan, so that a fault anywhere under a target stops the run at the
# faulty access. Without the option the functions below do nothing.
if(ZENTROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZENTROVA_FUZZ needs clang (libFuzzer): use the preset `fuzz`")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every fuzz target; the build preset `fuzz` builds this one.
  add_custom_target(fuzz_targets)
endif()

# zentrova_fuzz_target(name SOURCES ... [DEPS ...] [DIR folder])
# The executable fuzz_<name> beside a library. Its seeds are <folder>/corpus/<name>/ and its
# dictionary <folder>/<name>.dict (if there is one), both in the repository; <folder> is fuzz/
# below the current source folder unless given.
function(zentrova_fuzz_target name)
  if(NOT ZENTROVA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  zentrova_warnings(${target})
  add_dependencies(fuzz_targets ${target})
  set(dict ${ARG_DIR}/${name}.dict)
  if(NOT EXISTS ${dict})
    set(dict "")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZENTROVA_FUZZ_MANIFEST
    "${name}|$<TARGET_FILE:${target}>|${ARG_DIR}/corpus/${name}|${dict}")
endfunction()

# fuzz_targets.txt in the build folder, one line per target, "name|executable|seeds|dictionary":
# what scripts/fuzz runs.
function(zentrova_fuzz_write_manifest)
  if(NOT ZENTROVA_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY ZENTROVA_FUZZ_MANIFEST)
  list(SORT lines)
  string(REPLACE ";" "\n" text "${lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
