# Small helpers, one per kind of target.

# Headers are seen only by the targets that link their library. Each library
# offers its headers in a folder of its own under build/include, linked there
# by their path from the source root: "platform/Registry.h" resolves for a
# target exactly when it links pandrel_platform. There is no include path to
# the source root itself.
set(PANDREL_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")

# _pandrel_offer_headers(TARGET SCOPE HEADER...)
# Links each header (relative to the current folder) into TARGET's folder and
# gives TARGET that folder with SCOPE (PUBLIC, INTERFACE or PRIVATE).
function(_pandrel_offer_headers name scope)
  set(_root "${PANDREL_INCLUDE_ROOT}/${name}")
  # Made afresh, so a header that moved to another library is gone from here.
  file(REMOVE_RECURSE "${_root}")
  if(NOT ARGN)
    return()
  endif()
  foreach(_h IN LISTS ARGN)
    get_filename_component(_abs "${_h}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${_abs}")
      message(FATAL_ERROR "${name}: no header ${_abs}")
    endif()
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${_abs}")
    get_filename_component(_dir "${_root}/${_rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    file(CREATE_LINK "${_abs}" "${_root}/${_rel}" SYMBOLIC)
  endforeach()
  target_include_directories(${name} ${scope} "${_root}")
endfunction()

# A shared library names libc among what it needs even when it calls nothing
# of libc itself (the linker's --as-needed would drop it): Debian wants every
# library linked against the C library.
function(_pandrel_link_libc name)
  target_link_options(${name} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
endfunction()

# pandrel_library(NAME [STATIC|SHARED|INTERFACE] [SOURCES ...] [HEADERS ...]
#                 [LIBS ...] [PRIVATE_LIBS ...] [INCLUDES ...])
# A shared, static or header-only library; shared ones land in the app folder.
# HEADERS: what it offers its users (default: every .h of the current folder).
# LIBS are passed on to its users, PRIVATE_LIBS are its own business;
# INCLUDES: further folders its users see (generated headers).
function(pandrel_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;INTERFACE" "" "SOURCES;HEADERS;LIBS;PRIVATE_LIBS;INCLUDES"
    ${ARGN})
  # HEADERS with nothing after it: a library that offers no header of its own.
  if(NOT ARG_HEADERS AND NOT "HEADERS" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    file(GLOB ARG_HEADERS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  elseif(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(_scope PUBLIC)
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    _pandrel_link_libc(${name})
    install(TARGETS ${name} LIBRARY DESTINATION ${PANDREL_INSTALL_APPDIR})
    set(_scope PUBLIC)
  endif()
  _pandrel_offer_headers(${name} ${_scope} ${ARG_HEADERS})
  if(ARG_INCLUDES)
    target_include_directories(${name} ${_scope} ${ARG_INCLUDES})
  endif()
  target_link_libraries(${name} ${_scope} ${ARG_LIBS})
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
endfunction()

# pandrel_component(NAME SOURCES ... [HEADERS ...] [LIBS ...] [DEFINES ...])
# An in-process component: a shared library loaded by class identifier.
# HEADERS: its own headers, which nothing else sees.
function(pandrel_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LIBS;DEFINES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  _pandrel_link_libc(${name})
  if(ARG_HEADERS)
    _pandrel_offer_headers(${name} PRIVATE ${ARG_HEADERS})
  endif()
  target_link_libraries(${name} PRIVATE pandrel_platform ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  set_target_properties(${name} PROPERTIES PREFIX "lib")
  install(TARGETS ${name} LIBRARY DESTINATION ${PANDREL_INSTALL_APPDIR})
  set_property(GLOBAL APPEND PROPERTY PANDREL_COMPONENTS ${name})
endfunction()

# pandrel_program(NAME SOURCES ... [HEADERS ...] [LIBS ...])
# HEADERS: the program's own headers.
function(pandrel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_HEADERS)
    _pandrel_offer_headers(${name} PRIVATE ${ARG_HEADERS})
  endif()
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
  # The tests' own fakes and support; product headers come with the libraries linked.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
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
  # The tests' own fakes and support; product headers come with the libraries linked.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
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
