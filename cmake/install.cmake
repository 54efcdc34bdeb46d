# cmake --install BUILD --prefix PREFIX: the game in bin/, its sounds in share/quillbrine/data/
# (where the installed game looks for them, from its own folder), a menu entry and its icons.
# The prefix needs no root when it is the player's own, e.g. $HOME/.local.
install(TARGETS quillbrine RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION share/quillbrine/data
        FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_SOURCE_DIR}/tools/desktop/quillbrine.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/tools/handheld/icon.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME quillbrine.png)
install(FILES ${CMAKE_SOURCE_DIR}/tools/desktop/quillbrine-128.png
        DESTINATION share/icons/hicolor/128x128/apps RENAME quillbrine.png)

# The programs' command line and the install tree, checked from outside as a player would.
# A cross build's programs run only on their own machine, so it leaves these out.
# The runner is made later (runner/), and only where its packages are, hence the deferred call.
function(qb_release_tests)
  if(QB_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET quillbrine-headless)
    foreach(check version install)
      add_test(NAME release_${check}
               COMMAND ${CMAKE_SOURCE_DIR}/tests/release_test.sh ${check} ${CMAKE_BINARY_DIR}
                       $<TARGET_FILE:quillbrine> $<TARGET_FILE:quillbrine-headless> ${PROJECT_VERSION})
    endforeach()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qb_release_tests)
