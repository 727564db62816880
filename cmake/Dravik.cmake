# The build's side of the area order. src/CMakeLists.txt names the layers
# once (dravik_layers); every area then declares the areas it builds on, and
# configuring fails when one of them is not in a lower layer. The same
# layers are written to ${DRAVIK_LAYOUT_FILE} for the layout test, which
# holds the sources' includes to them.
set(DRAVIK_LAYOUT_FILE "${CMAKE_BINARY_DIR}/layout/areas.txt")

# dravik_layers("<area> <area> …" …): one argument per layer, lowest first;
# the areas of one layer sit side by side.
function(dravik_layers)
  set(index 0)
  set(content "")
  foreach(layer IN LISTS ARGN)
    string(REPLACE " " ";" areas "${layer}")
    foreach(area IN LISTS areas)
      set_property(GLOBAL PROPERTY DRAVIK_LAYER_OF_${area} ${index})
    endforeach()
    string(APPEND content "${layer}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE "${DRAVIK_LAYOUT_FILE}" "${content}")
endfunction()

function(dravik_layer_of area out)
  get_property(layer GLOBAL PROPERTY DRAVIK_LAYER_OF_${area})
  if(layer STREQUAL "")
    message(FATAL_ERROR "Area '${area}' is in no layer of src/CMakeLists.txt.")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# dravik_area(<name> [ON <area> …] [LIBS …] [PRIVATE_LIBS …]): the static
# library dravik_<name> of every .cpp under src/<name>/ except its views/,
# linked to the areas it builds on (each in a lower layer, already declared)
# and to outside libraries.
function(dravik_area name)
  cmake_parse_arguments(ARG "" "" "ON;LIBS;PRIVATE_LIBS" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/src/${name}")
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "Area '${name}' has no folder ${folder}.")
  endif()
  dravik_layer_of(${name} own)
  set(below "")
  foreach(area IN LISTS ARG_ON)
    dravik_layer_of(${area} other)
    if(NOT other LESS own)
      message(FATAL_ERROR "Area '${name}' cannot build on '${area}': that area is not below it.")
    endif()
    list(APPEND below dravik_${area})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/src/${name}/(.*/)?views/")
  # An area's main.cpp is the entry of an executable, never library code.
  list(FILTER sources EXCLUDE REGEX "^${folder}/main\\.cpp$")
  if(NOT sources)
    message(FATAL_ERROR "Area '${name}' has no sources in ${folder}.")
  endif()
  if(DRAVIK_UNITY)
    dravik_unity_sources(dravik_${name} sources)
  endif()
  add_library(dravik_${name} STATIC ${sources})
  target_include_directories(dravik_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(dravik_${name} PUBLIC ${below} ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# dravik_views(<name> [SOURCES …] [LIBS …]): the Qt widgets of an area,
# src/<name>/views/, as dravik_<name>_views over the area itself and the
# design system's widgets.
function(dravik_views name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/src/${name}/views")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
  if(NOT sources)
    message(FATAL_ERROR "Area '${name}' has no widgets in ${folder}.")
  endif()
  set(units ${sources})
  if(DRAVIK_UNITY)
    dravik_unity_sources(dravik_${name}_views units)
  endif()
  add_library(dravik_${name}_views STATIC ${units} ${ARG_SOURCES})
  set_target_properties(dravik_${name}_views PROPERTIES AUTOMOC ON AUTORCC ON)
  dravik_rerun_moc_on_new_sources(dravik_${name}_views "${sources}")
  set(design "")
  if(NOT name STREQUAL "design")
    set(design dravik_design_views)
  endif()
  target_link_libraries(dravik_${name}_views PUBLIC dravik_${name} ${design} ${ARG_LIBS})
endfunction()

# What every test runs with: a fixed locale and time zone, and the
# sanitizers' options with the suppressions in tests/ (system libraries only).
set(DRAVIK_TEST_ENVIRONMENT
  LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=UTC
  LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp)

# One test executable per area, labelled with the area's name. Every test
# runs with its own HOME and XDG folders (the test main sets them), in a
# fixed locale, with sanitizer options from tests/.
# PROGRAMS names subfolders of tests/<name>/ that hold test programs of
# their own (built by the caller), left out of the test executable.
# FOLDER (default: the name) and LABEL (default: the name) let an area have
# a second executable, such as its widgets' tests in tests/<area>/views/.
function(dravik_tests name)
  cmake_parse_arguments(ARG "" "FOLDER;LABEL" "LIBS;ENV;PROGRAMS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${name})
  endif()
  set(folder "${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  foreach(program IN LISTS ARG_PROGRAMS)
    list(FILTER sources EXCLUDE REGEX "^${folder}/${program}/")
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "Test area '${name}' has no sources in ${folder}.")
  endif()
  if(DRAVIK_UNITY)
    dravik_unity_sources(dravik_${name}_tests sources)
  endif()
  add_executable(dravik_${name}_tests ${sources})
  target_link_libraries(dravik_${name}_tests PRIVATE dravik_test_main dravik_test_support ${ARG_LIBS})
  # Where the area's fixture files lie (tests/<area>/fixtures/...).
  target_compile_definitions(dravik_${name}_tests PRIVATE DRAVIK_TEST_DIR="${folder}")
  set(environment ${DRAVIK_TEST_ENVIRONMENT} ${ARG_ENV})
  # CMake 3.25's test discovery splits a list given as the ENVIRONMENT
  # property, so that only its first entry would be set. The tests are
  # started through env(1) instead, which discovery honours as the
  # target's emulator.
  set_target_properties(dravik_${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${environment}")
  # Discovery gives every test SKIP_REGULAR_EXPRESSION "\[  SKIPPED \]":
  # a test that calls GTEST_SKIP (a program or a system facility it needs is
  # missing) shows as skipped in CTest's summary, never as passed.
  gtest_discover_tests(dravik_${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # Discovery splits a list given as a property, as it does the environment,
  # so the labels are set by a file CTest reads after the tests are found.
  dravik_test_labels(${ARG_LABEL} labels)
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/dravik_${name}_tests_labels.cmake")
  file(WRITE "${label_file}"
    "if(dravik_${name}_tests_TESTS)\n"
    "  set_tests_properties(\${dravik_${name}_tests_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
  if("threaded" IN_LIST labels)
    add_dependencies(dravik_threaded_tests dravik_${name}_tests)
  endif()
endfunction()

# dravik_test_labels(<area> <out>): the CTest labels of an area's tests, its
# name and, for an area in DRAVIK_THREADED_AREAS, "threaded": the tests
# that ./test.sh --tsan builds (target dravik_threaded_tests) and runs.
function(dravik_test_labels area out)
  set(labels ${area})
  if(area IN_LIST DRAVIK_THREADED_AREAS)
    list(APPEND labels threaded)
  endif()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# CMake 3.25's Ninja rule for AUTOMOC depends only on the headers moc saw
# last time, so a newly added Q_OBJECT file would never be moc'ed. A file
# that changes exactly when the source list changes makes it run again.
function(dravik_rerun_moc_on_new_sources target sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${sources}")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()

# dravik_unity_sources(<target> <sources variable>): replaces the files of
# each group cmake/unity-groups.cmake names for the target by one source
# that includes them, so the headers every file includes (GoogleTest, Qt,
# nlohmann-json, fmt, the areas' own) and the sanitizers' instrumentation
# of their templates are compiled once per group. The includes are relative: ccache shares the objects between
# clones (CCACHE_BASEDIR), which CMake's own UNITY_BUILD, naming absolute
# paths, would not.
function(dravik_unity_sources target out)
  set(sources ${${out}})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(index 0)
  foreach(group IN LISTS DRAVIK_UNITY_GROUPS_${target})
    string(REPLACE " " ";" files "${group}")
    set(content "")
    set(members "")
    foreach(file IN LISTS files)
      set(path "${PROJECT_SOURCE_DIR}/${file}")
      if(path IN_LIST sources)
        file(RELATIVE_PATH relative "${dir}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
        list(APPEND members "${path}")
      endif()
    endforeach()
    list(LENGTH members count)
    if(count GREATER 1)
      set(unit "${dir}/${target}_${index}.cpp")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}" @ONLY)
      # Every file of a group counts as a header here, so a class holding a
      # type of its file's anonymous namespace would be reported.
      set_source_files_properties("${unit}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      list(REMOVE_ITEM sources ${members})
      list(APPEND sources "${unit}")
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
