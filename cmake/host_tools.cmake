# Host programs run by the build (tools/). They are a project of their own,
# built with the build machine's compiler, so that the cross build can run them.
include(ExternalProject)
set(ZENTROVA_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(ZENTROVA_HOST_TOOLS pack_assets icon_pixels brotli_dictionary brotli_fixtures)
set(_byproducts)
foreach(tool ${ZENTROVA_HOST_TOOLS})
  list(APPEND _byproducts ${ZENTROVA_HOST_TOOLS_DIR}/${tool})
  set(ZENTROVA_TOOL_${tool} ${ZENTROVA_HOST_TOOLS_DIR}/${tool})
endforeach()
ExternalProject_Add(host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
  BINARY_DIR ${ZENTROVA_HOST_TOOLS_DIR}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=cc
    -DCMAKE_CXX_COMPILER=c++
    -DZENTROVA_ROOT=${CMAKE_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_byproducts})
