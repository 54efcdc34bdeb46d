# Packs the art sheets into generated/art_data.cpp with the artpack tool (tools/artpack/).
# The sheets are the source; editing one, the manifest or art.h repacks on the next build.
# A cross build cannot run the programs it builds, so it takes artpack and qb-synth from a
# build for this machine (tools/artpack/CMakeLists.txt and tools/synth/CMakeLists.txt).
set(QB_HOST_TOOLS "" CACHE PATH "Folder with artpack and qb-synth built for the build machine")
if(CMAKE_CROSSCOMPILING AND NOT QB_HOST_TOOLS)
  message(FATAL_ERROR "A cross build needs QB_HOST_TOOLS: a folder with artpack and qb-synth "
                      "built for this machine (scripts/build-handheld.sh makes one).")
endif()
set(QB_ART_MANIFEST ${CMAKE_SOURCE_DIR}/assets/art_manifest.txt)
set(QB_ART_HEADER ${CMAKE_SOURCE_DIR}/assets/art.h)
set(QB_ART_DATA ${CMAKE_BINARY_DIR}/generated/art_data.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QB_ART_MANIFEST})

set(QB_ART_SHEETS "")
file(STRINGS ${QB_ART_MANIFEST} qb_manifest_lines)
foreach(line ${qb_manifest_lines})
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+([^ \t#]+)")
    list(APPEND QB_ART_SHEETS ${CMAKE_SOURCE_DIR}/assets/sheets/${CMAKE_MATCH_2})
  endif()
endforeach()
list(REMOVE_DUPLICATES QB_ART_SHEETS)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${QB_ART_DATA}
  COMMAND artpack ${QB_ART_MANIFEST} ${CMAKE_SOURCE_DIR}/assets/sheets ${QB_ART_HEADER} ${QB_ART_DATA}
  DEPENDS artpack ${QB_ART_MANIFEST} ${QB_ART_HEADER} ${QB_ART_SHEETS}
  COMMENT "Packing the art sheets"
  VERBATIM)
target_sources(quillbrine_core PRIVATE ${QB_ART_DATA})
