# The checks of the tree's map, driven by its table (cmake/layers.txt: folder,
# rank, subsystem, kind and target per line):
#   pv_layer_link_checks(TABLE)  a link check per target below the top rank
#   pv_layer_siblings(TABLE)     no window target links a sibling window target
# The include-layer test reads the same table.

include(${CMAKE_CURRENT_LIST_DIR}/LinkClosure.cmake)

# The table's rows as five parallel lists, ${prefix}_FOLDERS, _RANKS,
# _SUBSYSTEMS, _KINDS and _TARGETS, with the highest rank in ${prefix}_TOP.
# A line that is not a row stops the configuration.
function(pv_read_layers table prefix)
  file(STRINGS ${table} lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  set(columns FOLDERS RANKS SUBSYSTEMS KINDS TARGETS)
  foreach(column ${columns})
    set(${column} "")
  endforeach()
  set(top -1)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([0-9]+)[ \t]+([^ \t]+)[ \t]+(core|model|window)[ \t]+([^ \t]+)$")
      message(FATAL_ERROR "${table}: not a layer (folder rank subsystem core|model|window target): ${line}")
    endif()
    foreach(index RANGE 1 5)
      math(EXPR column "${index} - 1")
      list(GET columns ${column} name)
      list(APPEND ${name} "${CMAKE_MATCH_${index}}")
    endforeach()
    if(CMAKE_MATCH_2 GREATER top)
      set(top ${CMAKE_MATCH_2})
    endif()
  endforeach()
  foreach(column ${columns})
    set(${prefix}_${column} ${${column}} PARENT_SCOPE)
  endforeach()
  set(${prefix}_TOP ${top} PARENT_SCOPE)
endfunction()

# A link check per target: a program made of every object of the target,
# linked with only what the target itself links. A target that reaches one
# above its own (a call into the main window from a browser, a window from
# the session) leaves a symbol undefined and fails the build.
function(pv_link_check target)
  set(check ${target}_linkcheck)
  add_executable(${check} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linkcheck/LinkCheckMain.cpp)
  # Every object of the archive, not only those the empty program would pull
  # in; then the target again, for what it links itself.
  target_link_libraries(${check} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${target}> -Wl,--no-whole-archive
                                         ${target})
  set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
endfunction()

function(pv_layer_link_checks table)
  pv_read_layers(${table} layer)
  foreach(target rank IN ZIP_LISTS layer_TARGETS layer_RANKS)
    if(rank LESS layer_TOP)
      pv_link_check(${target})
    endif()
  endforeach()
endfunction()

# The window subsystems stand side by side: no window target links a window
# target of equal rank in another subsystem, directly or through what it
# links, so that what one needs of a sibling is handed in by a window above
# both. The check runs once every directory has added its targets and links,
# and stops the configuration with every sibling link it finds.
function(pv_layer_siblings table)
  pv_read_layers(${table} layer)
  set(pairs "")
  foreach(target rank subsystem kind IN ZIP_LISTS layer_TARGETS layer_RANKS layer_SUBSYSTEMS layer_KINDS)
    if(NOT kind STREQUAL "window")
      continue()
    endif()
    foreach(other other_rank other_subsystem other_kind IN ZIP_LISTS layer_TARGETS layer_RANKS layer_SUBSYSTEMS
                                                                       layer_KINDS)
      if(other_kind STREQUAL "window" AND other_rank EQUAL rank AND NOT other_subsystem STREQUAL subsystem)
        list(APPEND pairs "${target}>${other}")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY PV_WINDOW_SIBLING_PAIRS ${pairs})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pv_window_sibling_check)
endfunction()

# Every target that `target` links, directly or through the targets it links
# (private links of static libraries included), in `out`.
function(pv_linked_targets target out)
  pv_link_closure(${target} linked)
  set(targets "")
  foreach(item ${linked})
    if(TARGET "${item}")
      list(APPEND targets ${item})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(pv_window_sibling_check)
  get_property(pairs GLOBAL PROPERTY PV_WINDOW_SIBLING_PAIRS)
  set(found "")
  foreach(pair ${pairs})
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 other)
    pv_linked_targets(${target} linked)
    if(other IN_LIST linked)
      string(APPEND found "\n  ${target} links its sibling ${other}")
    endif()
  endforeach()
  if(found)
    message(FATAL_ERROR "Window targets side by side must not link each other:${found}")
  endif()
endfunction()
