# A link check per window target: a program made of every object of the
# target, linked with only what the target itself links. A window that
# reaches a target above its own (a call into the main window from a browser,
# the application object from anywhere below it) leaves a symbol undefined
# and fails the build.
function(pv_window_link_check target)
  set(check ${target}_linkcheck)
  add_executable(${check} ${PROJECT_SOURCE_DIR}/cmake/linkcheck/LinkCheckMain.cpp)
  # Every object of the archive, not only those the empty program would pull
  # in; then the target again, for what it links itself.
  target_link_libraries(${check} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${target}> -Wl,--no-whole-archive
                                         ${target})
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
endfunction()

