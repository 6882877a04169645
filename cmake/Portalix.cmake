# Helpers shared by every folder's CMakeLists.txt.

set(PORTALIX_WARNINGS -Wall -Wextra -Wpedantic)
if(PORTALIX_WERROR)
  list(APPEND PORTALIX_WARNINGS -Werror)
endif()
list(APPEND PORTALIX_WARNINGS -Wno-unused-parameter)
if(PORTALIX_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch every source but the first counts as a header to GCC, which then reports
  # each test fixture or class member whose type lives in an anonymous namespace.
  list(APPEND PORTALIX_WARNINGS -Wno-subobject-linkage)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # Once it inlines std::string's insert and append (any optimised build, unity batch or
  # not), GCC 12 reports -Wrestrict where no two pieces overlap (GCC bug 105329).
  list(APPEND PORTALIX_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  # With the sanitizers' instrumentation at -O1, GCC 12 reports -Wmaybe-uninitialized
  # inside std::regex's compiler and std::function, on members that are set.
  if(PORTALIX_SANITIZE)
    list(APPEND PORTALIX_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()

# portalix_library(NAME [SHARED|STATIC] SOURCES ... [DEPS ...])
function(portalix_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PORTALIX_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# portalix_program(NAME SOURCES ... [DEPS ...])
function(portalix_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PORTALIX_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# portalix_tests(NAME LABEL SOURCES ... [DEPS ...]): one GoogleTest program per folder,
# labelled with the folder so `ctest -L` runs one subsystem.
function(portalix_tests name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The code under test keeps the build's optimisation; the test programs themselves gain
  # nothing from -O3 but compile in half the time at -O1.
  target_compile_options(${name} PRIVATE ${PORTALIX_WARNINGS} $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label}
    ENVIRONMENT "PORTALIX_CLASSES=${CMAKE_BINARY_DIR}/lib/classes.tsv"
    DISCOVERY_TIMEOUT 60)
  # The PostgreSQL runs of a parameterised test carry the label LABEL_postgresql too, so a
  # pass can leave them out (the sanitizer pass runs the components on SQLite only). This
  # runs after the discovered tests are added, through the list they leave behind.
  set(labeller ${CMAKE_CURRENT_BINARY_DIR}/${name}_postgresql_label.cmake)
  file(WRITE ${labeller}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  if(t MATCHES \"/PostgreSQL( |$)\")\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${label};${label}_postgresql\")\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labeller})
endfunction()

# portalix_classes(TARGET ProgID CLSID [ProgID CLSID ...]): the classes a shared library
# registers when it is loaded. The build writes them into lib/classes.tsv, the table that
# CreateObject reads to find which library to load for a ProgID or class identifier.
function(portalix_classes target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} progid)
    list(GET args ${j} clsid)
    set_property(GLOBAL APPEND PROPERTY PORTALIX_CLASS_ROWS "${progid}\t${clsid}\t$<TARGET_FILE_NAME:${target}>")
  endforeach()
endfunction()

function(portalix_write_class_table)
  get_property(rows GLOBAL PROPERTY PORTALIX_CLASS_ROWS)
  string(REPLACE ";" "\n" text "${rows}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/lib/classes.tsv CONTENT "${text}\n")
endfunction()

include(GoogleTest)
