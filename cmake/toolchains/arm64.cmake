# arm64.cmake: cross-builds the game for 64-bit ARM handhelds.
set(QB_TARGET_TRIPLET aarch64-linux-gnu)
set(QB_TARGET_FLAGS "-march=armv8-a")
set(QB_TARGET_EMULATOR qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/handheld.cmake)
