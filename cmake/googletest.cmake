# GoogleTest from Debian's googletest sources, built with the cross toolchain.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The win32-thread compilers (the shipped programs must load on XP) have no std::mutex, which
# GoogleTest needs only for Notification: its port hooks give it one on a Win32 event.
target_include_directories(gtest BEFORE PUBLIC ${CMAKE_CURRENT_LIST_DIR}/gtest-custom)
include(GoogleTest)

# add_unit_test(Name source... LIBS lib...): a GoogleTest program run through Wine.
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# Gives every test of the calling folder that has no TIMEOUT of its own this one, so that a hung
# test cannot hold up the suite. Call it at the end of each test folder.
function(default_test_timeouts seconds)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_test_property(${t} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${t} PROPERTIES TIMEOUT ${seconds})
    endif()
  endforeach()
endfunction()
