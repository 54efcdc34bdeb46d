# The game's sounds: qb-synth (tools/synth) writes all fifteen WAV files into data/ beside the
# build's programs, where the game and the tests find them as ./data/.
set(QB_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(QB_SOUND_NAMES
  beep click shoot miss hit whirl gameover money nextlevel talk1 talk2 talk3
  menu ingame danger)
set(QB_SOUND_FILES)
foreach(name ${QB_SOUND_NAMES})
  list(APPEND QB_SOUND_FILES ${QB_DATA_DIR}/${name}.wav)
endforeach()

add_custom_command(
  OUTPUT ${QB_SOUND_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QB_DATA_DIR}
  COMMAND qb-synth ${QB_DATA_DIR}
  DEPENDS qb-synth
  COMMENT "Synthesising sound effects and music"
  VERBATIM)
add_custom_target(sounds ALL DEPENDS ${QB_SOUND_FILES})
# The game plays them, so building the game alone (--target quillbrine) makes them too.
add_dependencies(quillbrine sounds)

# The sound file tests read data/, so building the test program alone makes the sounds too.
# The test target only exists once tests/ has been read, hence the deferred call.
function(qb_tests_need_sounds)
  if(TARGET quillbrine_tests)
    add_dependencies(quillbrine_tests sounds)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qb_tests_need_sounds)
