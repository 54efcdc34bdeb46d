# The game's version: project(quillbrine VERSION ...) in the top CMakeLists.txt is its one
# source. Every build writes it into generated/version.cpp, with the commit when the sources
# are a git checkout, and rewrites the file only when the text changed: a new commit or a
# change to the tree recompiles one file without configuring again. From a source tarball
# (no git) the version is the plain number.
# The web build (web/CMakeLists.txt) includes this file too.

if(CMAKE_SCRIPT_MODE_FILE)
  # Run at build time: cmake -DQB_SOURCE=DIR -DQB_VERSION=X.Y.Z -DQB_OUT=FILE -P version.cmake
  set(QB_VERSION_TEXT ${QB_VERSION})
  find_program(QB_GIT git)
  if(QB_GIT)
    execute_process(COMMAND ${QB_GIT} -C ${QB_SOURCE} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Sources unpacked inside some other checkout must not take that checkout's commit.
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${QB_SOURCE}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${QB_GIT} -C ${QB_SOURCE} rev-parse --short=7 HEAD
                      OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed)
        set(QB_VERSION_TEXT "${QB_VERSION}+g${commit}")
        execute_process(COMMAND ${QB_GIT} -C ${QB_SOURCE} status --porcelain --untracked-files=no
                        OUTPUT_VARIABLE changes ERROR_QUIET)
        if(NOT changes STREQUAL "")
          string(APPEND QB_VERSION_TEXT "-dirty")
        endif()
      endif()
    endif()
  endif()
  # configure_file leaves an unchanged file alone, so nothing recompiles without need.
  configure_file(${QB_SOURCE}/game/version.cpp.in ${QB_OUT} @ONLY)
  return()
endif()

get_filename_component(qb_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(DEFINED quillbrine_VERSION)
  set(QB_VERSION ${quillbrine_VERSION})
else()
  file(STRINGS ${qb_root}/CMakeLists.txt qb_project_line REGEX "^project\\(quillbrine VERSION ")
  string(REGEX MATCH "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)" qb_match "${qb_project_line}")
  set(QB_VERSION ${CMAKE_MATCH_1})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qb_root}/CMakeLists.txt)
endif()
if(NOT QB_VERSION)
  message(FATAL_ERROR "no version in project(quillbrine VERSION ...) of ${qb_root}/CMakeLists.txt")
endif()

set(QB_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/version.cpp)
set(qb_stamp ${CMAKE_COMMAND} -DQB_SOURCE=${qb_root} -DQB_VERSION=${QB_VERSION}
             -DQB_OUT=${QB_VERSION_SOURCE} -P ${CMAKE_CURRENT_LIST_FILE})
# Once now, so the file exists for the first build; then at every build.
execute_process(COMMAND ${qb_stamp})
add_custom_target(version_stamp COMMAND ${qb_stamp} BYPRODUCTS ${QB_VERSION_SOURCE}
                  COMMENT "Checking the version text" VERBATIM)
foreach(qb_target quillbrine_core qb_web_core)
  if(TARGET ${qb_target})
    target_sources(${qb_target} PRIVATE ${QB_VERSION_SOURCE})
    add_dependencies(${qb_target} version_stamp)
  endif()
endforeach()
