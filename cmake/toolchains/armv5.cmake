# armv5.cmake: cross-builds the game for ARMv5TE handhelds (ARM926-class, no FPU): soft-float EABI.
set(QB_TARGET_TRIPLET arm-linux-gnueabi)
set(QB_TARGET_FLAGS "-march=armv5te -mtune=arm926ej-s -marm -mfloat-abi=soft")
set(QB_TARGET_EMULATOR qemu-arm)
# Under qemu the tests run on the handheld's own CPU, so an instruction it lacks fails them.
set(QB_TARGET_EMULATOR_ARGS -cpu arm926)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/handheld.cmake)
