# JSON for the runner's verdict, the board and their tests: nlohmann's header-only library
# (Debian's nlohmann-json3-dev), as the target nlohmann_json::nlohmann_json.
# A cross build (the handheld's toolchains, the browser's emcmake) looks for packages in its
# own sysroot only, where the header is not. The build machine's package is then taken, but
# only its nlohmann/ folder goes on the include path, through a link in the build tree: the
# machine's whole include folder would put its C library's headers before the target's.
# The web build (web/CMakeLists.txt) includes this file too.

if(NOT CMAKE_CROSSCOMPILING)
  # The game itself needs no JSON: without the package the runner, the board and the tests
  # are left out (runner/CMakeLists.txt says so), and the game still builds.
  find_package(nlohmann_json 3 QUIET)
else()
  find_package(nlohmann_json 3 QUIET)
  if(NOT nlohmann_json_FOUND)
    find_package(nlohmann_json 3 QUIET NO_CMAKE_FIND_ROOT_PATH PATHS /usr /usr/local)
  endif()
  if(NOT nlohmann_json_FOUND)
    message(FATAL_ERROR "nlohmann's JSON header is not installed on the build machine "
                        "(Debian package nlohmann-json3-dev); scripts/install-deps.sh installs it.")
  endif()
  get_target_property(qb_json_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  set(qb_json_header "")
  foreach(dir IN LISTS qb_json_dirs)
    if(NOT qb_json_header AND EXISTS "${dir}/nlohmann/json.hpp")
      set(qb_json_header "${dir}/nlohmann")
    endif()
  endforeach()
  if(NOT qb_json_header)
    message(FATAL_ERROR "nlohmann_json was found but not its nlohmann/json.hpp (in ${qb_json_dirs})")
  endif()
  set(qb_json_include "${CMAKE_BINARY_DIR}/json-header")
  file(MAKE_DIRECTORY "${qb_json_include}")
  if(NOT EXISTS "${qb_json_include}/nlohmann/json.hpp")
    file(CREATE_LINK "${qb_json_header}" "${qb_json_include}/nlohmann" SYMBOLIC)
  endif()
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES "${qb_json_include}")
endif()
