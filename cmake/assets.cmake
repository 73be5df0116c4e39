# zentrova_embed_assets(target folder)
#
# Packs the files below `folder` into `target` (tools/pack_assets): each
# becomes an asset keyed "/<path below folder>". A file whose name ends in
# ".in" is configured first (@VARIABLE@ references only, e.g.
# @ZENTROVA_VENDOR_HOST@, line feeds kept) and embedded without that ending.
# The target gets the generated source and the header "assets_generated.h",
# which declares zentrova_embedded_assets().
function(zentrova_embed_assets target folder)
  get_filename_component(folder ${folder} ABSOLUTE)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets/files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_assets)
  file(GLOB_RECURSE files RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/*)
  set(staged)
  foreach(rel ${files})
    if(rel MATCHES "\\.in$")
      string(REGEX REPLACE "\\.in$" "" name ${rel})
      configure_file(${folder}/${rel} ${stage}/${name} @ONLY NEWLINE_STYLE UNIX)
    else()
      set(name ${rel})
      configure_file(${folder}/${rel} ${stage}/${name} COPYONLY)
    endif()
    list(APPEND staged ${stage}/${name})
  endforeach()
  add_custom_command(OUTPUT ${out}/assets_generated.cpp ${out}/assets_generated.h
    COMMAND ${ZENTROVA_TOOL_pack_assets} ${stage} ${out}/assets_generated.cpp
            ${out}/assets_generated.h ${staged}
    DEPENDS host_tools ${ZENTROVA_TOOL_pack_assets} ${staged}
    COMMENT "Packing the assets of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/assets_generated.cpp)
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PUBLIC shell_core)
endfunction()
