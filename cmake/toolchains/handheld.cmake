# handheld.cmake: what the three handheld toolchain files share: a static Linux ARM program,
# linked against the SDL, SDL_mixer, zlib and GoogleTest built for the target in
# QB_HANDHELD_SYSROOT (scripts/build-handheld.sh makes that folder), run under qemu for tests.
# The including file sets QB_TARGET_TRIPLET, QB_TARGET_FLAGS, QB_TARGET_EMULATOR (and may set
# QB_TARGET_EMULATOR_ARGS) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

# Try-compile projects read this file again; they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QB_HANDHELD_SYSROOT)

# Looked up on PATH only, so what the build uses is what the shell would run.
find_program(QB_CROSS_CC ${QB_TARGET_TRIPLET}-gcc NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
find_program(QB_CROSS_CXX ${QB_TARGET_TRIPLET}-g++ NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
if(NOT QB_CROSS_CC OR NOT QB_CROSS_CXX)
  message(FATAL_ERROR "The cross compiler ${QB_TARGET_TRIPLET}-g++ is not installed (Debian package "
                      "g++-${QB_TARGET_TRIPLET}); scripts/build-handheld.sh installs it.")
endif()
set(CMAKE_C_COMPILER ${QB_CROSS_CC})
set(CMAKE_CXX_COMPILER ${QB_CROSS_CXX})

if(NOT QB_HANDHELD_SYSROOT OR NOT EXISTS "${QB_HANDHELD_SYSROOT}/lib/pkgconfig/sdl.pc")
  message(FATAL_ERROR "QB_HANDHELD_SYSROOT must name the folder with the target's static SDL "
                      "(lib/pkgconfig/sdl.pc); scripts/build-handheld.sh builds it.")
endif()
set(CMAKE_FIND_ROOT_PATH ${QB_HANDHELD_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the target's libraries only, never the machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${QB_HANDHELD_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# 64-bit file offsets: a 32-bit readdir() otherwise fails on file systems that hand out
# 64-bit directory positions (as a 64-bit kernel does under qemu).
# -Wno-psabi: GCC notes that ARM passed some arguments differently before GCC 7.1; all of the
# program is built by one compiler, so the note says nothing here.
set(CMAKE_C_FLAGS_INIT "${QB_TARGET_FLAGS} -D_FILE_OFFSET_BITS=64 -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "${QB_TARGET_FLAGS} -D_FILE_OFFSET_BITS=64 -Wno-psabi")
# Firmwares ship their own C library, so everything is linked in; unused sections go.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
# pkg-config hands out the shared-library link lines; static SDL also wants these, and its
# ALSA driver the static alsa-lib.
set(QB_STATIC_LIBRARIES "-lm -lpthread")
if(EXISTS "${QB_HANDHELD_SYSROOT}/lib/libasound.a")
  set(QB_STATIC_LIBRARIES "${QB_HANDHELD_SYSROOT}/lib/libasound.a -lrt ${QB_STATIC_LIBRARIES}")
endif()
set(CMAKE_C_STANDARD_LIBRARIES "${QB_STATIC_LIBRARIES}")
set(CMAKE_CXX_STANDARD_LIBRARIES "${QB_STATIC_LIBRARIES}")

find_program(QB_EMULATOR ${QB_TARGET_EMULATOR})
if(QB_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QB_EMULATOR} ${QB_TARGET_EMULATOR_ARGS})
endif()
