# pv_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [GUI] [OWN_MAIN] [STARTS_PROGRAM])
#   GUI:      the test needs a display; it carries the label "gui" and runs under xvfb-run.
#   OWN_MAIN: the sources bring their own main() (a wxApp, say) instead of gtest_main.
#   STARTS_PROGRAM: the test starts the real program; such tests run one at a
#             time, so that two toolkit start-ups on one display cannot collide.
# A test that needs no display and whose program (and every program it waits
# for) links no window library carries the label "windowfree" besides its own;
# the target pv_windowfree_tests builds exactly those, for the sanitizer build.
# Every test runs without the proxy variables of the developer's environment.
include(${CMAKE_CURRENT_LIST_DIR}/LinkClosure.cmake)

set(PV_TEST_ENVIRONMENT_CHANGES "")
foreach(variable http_proxy https_proxy all_proxy no_proxy ftp_proxy)
  string(TOUPPER ${variable} upper)
  list(APPEND PV_TEST_ENVIRONMENT_CHANGES "${variable}=unset:" "${upper}=unset:")
endforeach()

function(pv_add_gtest name)
  cmake_parse_arguments(T "GUI;OWN_MAIN;STARTS_PROGRAM" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  else()
    set_property(GLOBAL APPEND PROPERTY PV_NO_DISPLAY_TESTS ${name})
  endif()
  # Read when the build files are written, once pv_label_window_free_tests has run.
  set_target_properties(${name} PROPERTIES PV_TEST_LABELS "${labels}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # The list properties are set once the tests are discovered: a list passed
  # through gtest_discover_tests reaches the tests as its first item only.
  set(properties "ENVIRONMENT_MODIFICATION \"${PV_TEST_ENVIRONMENT_CHANGES}\"")
  string(APPEND properties " LABELS \"$<TARGET_PROPERTY:${name},PV_TEST_LABELS>\"")
  if(T_STARTS_PROGRAM)
    string(APPEND properties " RESOURCE_LOCK pv_real_program")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# True in `out` when `target` reaches a window library (the toolkit's core, GTK)
# through what it links or the targets it was made to depend on.
function(pv_reaches_windows target out)
  pv_link_closure(${target} linked MANUALLY_ADDED_DEPENDENCIES)
  foreach(item ${linked})
    if(item MATCHES "wx_gtk|wx_x11|gtk-3|X11")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(pv_label_window_free_tests)
  add_custom_target(pv_windowfree_tests)
  get_property(tests GLOBAL PROPERTY PV_NO_DISPLAY_TESTS)
  foreach(test ${tests})
    pv_reaches_windows(${test} windows)
    if(NOT windows)
      set_property(TARGET ${test} APPEND PROPERTY PV_TEST_LABELS windowfree)
      add_dependencies(pv_windowfree_tests ${test})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pv_label_window_free_tests)
