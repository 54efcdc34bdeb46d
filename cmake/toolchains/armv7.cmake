# armv7.cmake: cross-builds the game for ARMv7-A handhelds: hard-float EABI.
set(QB_TARGET_TRIPLET arm-linux-gnueabihf)
set(QB_TARGET_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(QB_TARGET_EMULATOR qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/handheld.cmake)
