# One static library per area: every .cpp under src/<area>/ except its views/.
# Sources are globbed so that adding a file needs no edit here.
function(dravik_area name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/src/${name}/(.*/)?views/")
  add_library(dravik_${name} STATIC ${sources})
  target_include_directories(dravik_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(dravik_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# One test executable per area, labelled with the area's name. Every test
# runs with its own HOME and XDG folders (the test main sets them), in a
# fixed locale, with sanitizer options from tests/.
function(dravik_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(dravik_${name}_tests ${sources})
  target_link_libraries(dravik_${name}_tests PRIVATE dravik_test_support ${ARG_LIBS})
  # Where the area's fixture files lie (tests/<area>/fixtures/...).
  target_compile_definitions(dravik_${name}_tests PRIVATE DRAVIK_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/${name}")
  set(environment
    LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=UTC
    LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp
    ${ARG_ENV})
  # CMake 3.25's test discovery splits a list given as the ENVIRONMENT
  # property, so that only its first entry would be set. The tests are
  # started through env(1) instead, which discovery honours as the
  # target's emulator.
  set_target_properties(dravik_${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${environment}")
  gtest_discover_tests(dravik_${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${name})
endfunction()

# CMake 3.25's Ninja rule for AUTOMOC depends only on the headers moc saw
# last time, so a newly added Q_OBJECT file would never be moc'ed. A file
# that changes exactly when the source list changes makes it run again.
function(dravik_rerun_moc_on_new_sources target sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${sources}")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()
