# The Brotli decoder against the build host's libbrotli on the same streams.
find_library(ZENTROVA_BROTLIENC_LIBRARY brotlienc REQUIRED)
find_library(ZENTROVA_BROTLIDEC_LIBRARY brotlidec REQUIRED)
zentrova_bench(brotli_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/brotli_bench.cpp
  DEPS platform_brotli ${ZENTROVA_BROTLIENC_LIBRARY} ${ZENTROVA_BROTLIDEC_LIBRARY})
target_include_directories(brotli_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/brotli/test)
