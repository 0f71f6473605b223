# Adds every immediate subfolder of DIR that has a CMakeLists.txt.
function(qhd_add_subdirectories dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(sub ${child} DIRECTORY)
    if(sub MATCHES "^build" OR sub IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()

# A static helper library that shared libraries link their own copy of.
function(qhd_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A deliverable shared library or plug-in: named exactly NAME.so, only its
# entry points exported, loaded from the program folder. EXPORTS names a version
# script that lists them: hidden visibility alone still lets the standard
# library's template instances (type information of std::thread states) out.
function(qhd_add_plugin name)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(ARG_EXPORTS)
    target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORTS})
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${ARG_EXPORTS})
  endif()
endfunction()

# A GoogleTest executable; each test suite becomes one ctest test, listed when ctest starts
# (cmake/QhdSuites.cmake). SERIAL: its tests keep real-time deadlines and run while no other
# test runs.
function(qhd_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Test sources spend most of their compile time reading the same GoogleTest and standard
  # headers: a few at a time are compiled as one (file names and lines in reports stay theirs).
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ${QHD_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE ${QHD_UNITY_TEST_BATCH})
  if(QHD_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A fixture in an anonymous namespace is a base of its tests' classes; gcc takes a source
    # included into a batch for a header and warns about that.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QHD_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    # The sources of a test compile fastest unoptimised; the code they drive is the libraries'.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(QHD_SANITIZE)
    # The undefined-behaviour checks are for the code under test, which keeps them; in the test
    # sources they cost a third of their compile time. AddressSanitizer stays on everywhere.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  target_compile_definitions(${name} PRIVATE
    QHD_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QHD_BIN_DIR="${QHD_BIN_DIR}")
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  string(REGEX REPLACE "_tests$" "" short "${name}")
  # A list would split the command below: the labels travel joined by commas.
  string(REPLACE ";" "," labels "${ARG_LABELS}")
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  # Listed again whenever the executable is newer than the list.
  file(GENERATE OUTPUT "${include}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${suites}]==] OR NOT [==[${suites}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==])
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
      -DEXE=$<TARGET_FILE:${name}> -DWORKDIR=${CMAKE_BINARY_DIR}/tests -DNAME=${short}
      -DLABELS=${labels} -DSERIAL=${serial} -DOUT=${suites}
      -P [==[${CMAKE_SOURCE_DIR}/cmake/QhdSuites.cmake]==]
      RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      add_test([==[${short}/NOT_LISTED]==] [==[${short}_could_not_be_listed]==])
      return()
    endif()
  endif()
  include([==[${suites}]==])
else()
  add_test([==[${short}/NOT_BUILT]==] [==[${short}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# A Google Benchmark program, run by scripts/bench.
function(qhd_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# A folder's panels, wizard pages or engine host: their sources join the program's GUI library
# (quenta_app), and REGISTRY names the folder's registration file: one QHD_PANEL or QHD_PAGE row
# per panel or page (slot, table row, making and deleting order, factory; app/panel_table.h).
# The build includes every registration file in one generated list that the application's
# tables are compiled from, so nothing in app/ names a panel and no registration can be
# dropped by the linker the way an unreferenced static registrar in a library would be.
function(qhd_add_panels)
  cmake_parse_arguments(ARG "" "" "SOURCES;REGISTRY" ${ARGN})
  target_sources(quenta_app PRIVATE ${ARG_SOURCES})
  foreach(file ${ARG_REGISTRY})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    set_property(TARGET quenta_app APPEND PROPERTY QHD_PANEL_REGISTRIES ${rel})
  endforeach()
endfunction()

# Every executable target of DIR and the folders below it.
function(qhd_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qhd_collect_executables(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The soname (libNAME.so.N) of a library file found at configure time, for the code that opens
# it on first use instead of linking it: the run loads the library the build was made against.
function(qhd_soname out library)
  get_filename_component(real ${library} REALPATH)
  get_filename_component(name ${real} NAME)
  if(NOT name MATCHES "^(.+\\.so\\.[0-9]+)")
    message(FATAL_ERROR "${library}: no soname in its file name ${name}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
