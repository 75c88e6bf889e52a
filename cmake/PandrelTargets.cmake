# Small helpers, one per kind of target.

# pandrel_library(NAME [STATIC|SHARED] SOURCES ... [LIBS ...] [INCLUDES ...])
# A shared or static support library; shared ones land in the app folder.
function(pandrel_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    install(TARGETS ${name} LIBRARY DESTINATION ${PANDREL_INSTALL_APPDIR})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# pandrel_component(NAME SOURCES ... [LIBS ...] [DEFINES ...])
# An in-process component: a shared library loaded by class identifier.
function(pandrel_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE pandrel_platform pandrel_common ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  set_target_properties(${name} PROPERTIES PREFIX "lib")
  install(TARGETS ${name} LIBRARY DESTINATION ${PANDREL_INSTALL_APPDIR})
  set_property(GLOBAL APPEND PROPERTY PANDREL_COMPONENTS ${name})
endfunction()

# pandrel_program(NAME SOURCES ... [LIBS ...])
function(pandrel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION ${PANDREL_INSTALL_APPDIR})
  set_property(GLOBAL APPEND PROPERTY PANDREL_PROGRAMS ${name})
endfunction()

# The main a test links: with QT_APP, the shared one that makes the test's Qt
# application; otherwise GoogleTest's own.
function(_pandrel_test_main name qt_app)
  if(qt_app)
    target_link_libraries(${name} PRIVATE pandrel_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
endfunction()

# pandrel_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV ...] [QT_APP])
# One GoogleTest executable per unit; the test runs with its own data folders.
function(pandrel_test name)
  cmake_parse_arguments(ARG "QT_APP" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  _pandrel_test_main(${name} "${ARG_QT_APP}")
  target_compile_definitions(${name} PRIVATE
    PANDREL_APPDIR="${PANDREL_APPDIR}"
    PANDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PANDREL_TEST_BINDIR="${CMAKE_BINARY_DIR}/tests"
    PANDREL_CHECK_WORD="${PANDREL_CHECK_WORD}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;${ARG_ENV}")
endfunction()

# Qt WebEngine's own library trips ASan's new/delete type check, and the real
# programs keep caches for their whole life; neither is ours to fix.
if(PANDREL_ASAN)
  set(_pandrel_integration_asan "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0")
endif()

# pandrel_integration_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [DEPENDS ...] [QT_APP])
# Runs the real programs under its own Xvfb, icewm and private D-Bus session.
function(pandrel_integration_test name)
  cmake_parse_arguments(ARG "QT_APP" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  _pandrel_test_main(${name} "${ARG_QT_APP}")
  target_compile_definitions(${name} PRIVATE
    PANDREL_APPDIR="${PANDREL_APPDIR}"
    PANDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PANDREL_TEST_BINDIR="${CMAKE_BINARY_DIR}/tests"
    PANDREL_CHECK_WORD="${PANDREL_CHECK_WORD}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/tests/session/run-in-session.sh" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS integration TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "PANDREL_APPDIR=${PANDREL_APPDIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;${_pandrel_integration_asan}")
endfunction()
