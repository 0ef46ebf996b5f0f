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


# The window subsystems stand side by side: none links another, directly or
# through what it links, so that what one needs of a sibling is handed in by
# a window above both. pv_window_siblings names the sibling window targets;
# the check runs once every directory has added its targets and links, and
# stops the configuration at the first sibling link it finds.
function(pv_window_siblings)
  set_property(GLOBAL PROPERTY PV_WINDOW_SIBLINGS ${ARGN})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pv_window_sibling_check)
endfunction()

# Every target that `target` links, directly or through the targets it links
# (private links of static libraries included), in `out`.
function(pv_linked_targets target out)
  set(queue ${target})
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(more "${item}" ${property})
      if(more)
        list(APPEND queue ${more})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(pv_window_sibling_check)
  get_property(siblings GLOBAL PROPERTY PV_WINDOW_SIBLINGS)
  set(found "")
  foreach(target ${siblings})
    pv_linked_targets(${target} linked)
    foreach(other ${siblings})
      if(NOT other STREQUAL target AND other IN_LIST linked)
        string(APPEND found "\n  ${target} links its sibling ${other}")
      endif()
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "Window targets side by side must not link each other:${found}")
  endif()
endfunction()
