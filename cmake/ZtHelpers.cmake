# Helpers shared by every subsystem folder: one static library per folder, one test executable per library.

set(ZT_WARNING_FLAGS -Wall -Wextra -Werror)
# GCC 12 reports overlapping or overflowing copies inside the standard library's own string and vector code
# (std::string concatenation, vector insertion) that cannot happen; they are off there, so that the build is silent
# and a real warning stands out. The sanitizer builds check the real bounds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZT_WARNING_FLAGS -Wno-restrict -Wno-stringop-overflow)
endif()
set(ZT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(ZT_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# Fuzz builds instrument every library for coverage; the fuzz executables add the libFuzzer driver.
set(ZT_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(ZT_FUZZ_TARGET_FLAGS -fsanitize=fuzzer,address,undefined)

# Precompiled headers: the Qt libraries and every test executable parse their large common headers (the widgets
# module, GoogleTest) once per target instead of once per source file. Those headers take most of such a file's
# compile time; without them the build takes about twice as long. The Qt libraries share one, the test executables
# two (one with and one without Qt), each compiled by a small target of its own with the flags of the code that uses
# it (a precompiled header is used only where the flags and definitions it depends on are the same; the compiler's
# -Winvalid-pch, an error here, says when one is refused).
option(ZT_PRECOMPILED_HEADERS "Precompile the Qt and GoogleTest headers once for the targets that share them" ON)
set(ZT_QT_PRECOMPILED <QtWidgets>)
set(ZT_TEST_PRECOMPILED <gtest/gtest.h> <gmock/gmock.h>)

# Test executables are built in batches of this many sources, one compiler run a batch (0 builds each source on its
# own). A test file spends most of its compile time on what every test file includes (the libraries' headers,
# GoogleTest's templates, loading the precompiled header); a batch pays for that once, which halves the tests'
# compile time. So a test file's own names must not clash with another test file's of its executable: a file that
# needs a name another one has keeps its code in a namespace named after the file (zt::<file_name>).
set(ZT_UNITY_TESTS 8 CACHE STRING "Sources per compiler run of a test executable (0: one run a source)")

# The static libraries are built in batches the same way (0 builds each source on its own): their sources share most
# of their includes, and a batch compiles in about 40 % of the processor time of its sources one by one (batches of
# sixteen take 15 % less than batches of eight). So a
# library source's internal names (anonymous namespace, static, file-local constants) must not clash with another
# source's of its library, and it leaves no macro or file-scope using behind: a source that needs such names keeps
# them in a namespace named after the file, or is left out of the batches (SKIP_UNITY_BUILD_INCLUSION, with the
# reason beside it).
set(ZT_UNITY_LIBRARIES 16 CACHE STRING "Sources per compiler run of a library (0: one run a source)")

# Test executables that this build compiles only on request and whose tests it does not register: the test script's
# normal build leaves out those that its sanitizer build runs, so that no test executable is compiled three times.
set(ZT_SANITIZER_ONLY_TESTS "" CACHE STRING "Test executables left out of this build's tests (a list)")

# zt_precompile(<target> <headers...>)
function(zt_precompile target)
  if(ZT_PRECOMPILED_HEADERS)
    foreach(header IN LISTS ARGN)
      target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
    endforeach()
    # Over a precompiled header GCC 12 reports copies out of bounds inside std::string's own code that cannot happen;
    # the sanitizer builds check the real bounds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds>)
    endif()
  endif()
endfunction()

# zt_test_code_flags(<target>): the flags of the tests' own code.
function(zt_test_code_flags target)
  # The tests' own code is compiled with light optimisation (about 30 % less compile time than -O2; the
  # code under test keeps the build type's).
  target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:RelWithDebInfo,Release>>:-O1>)
  zt_target_defaults(${target} TEST_CODE)
  if(ZT_SANITIZE)
    # The tests' own code is not compiled with the checks, so it learns of them here (where it allows for the
    # checker's memory or time).
    target_compile_definitions(${target} PRIVATE ZT_SANITIZED_BUILD)
  endif()
endfunction()

# zt_precompile_test_code(<target> [QT]): the test executable uses the precompiled header its kind shares.
function(zt_precompile_test_code target)
  if(NOT ZT_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
  set(headers ${ZT_TEST_PRECOMPILED})
  set(owner zt_test_pch)
  if(ARG_QT)
    list(APPEND headers ${ZT_QT_PRECOMPILED})
    set(owner zt_test_qt_pch)
  endif()
  if(NOT TARGET ${owner})
    # An executable, so that its code is compiled as the tests' (position-independent executable code).
    zt_precompiled_header_source(${owner} "the test executables" "int main() { return 0; }\n")
    add_executable(${owner} "${PROJECT_BINARY_DIR}/generated/${owner}.cpp")
    target_link_libraries(${owner} PRIVATE GTest::gtest GTest::gmock)
    if(ARG_QT)
      target_link_libraries(${owner} PRIVATE Qt6::Widgets)
    endif()
    zt_test_code_flags(${owner})
    zt_precompile(${owner} ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  zt_precompile(${target})
endfunction()

# zt_precompile_qt_library(<target>): the Qt library uses the precompiled header the Qt libraries share.
function(zt_precompile_qt_library target)
  if(NOT ZT_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET zt_qt_pch)
    # A static library, so that its code is compiled as the libraries' (position-independent code, their checks).
    zt_precompiled_header_source(zt_qt_pch "the Qt libraries" "")
    add_library(zt_qt_pch STATIC "${PROJECT_BINARY_DIR}/generated/zt_qt_pch.cpp")
    target_link_libraries(zt_qt_pch PRIVATE Qt6::Widgets)
    zt_target_defaults(zt_qt_pch)
    zt_precompile(zt_qt_pch ${ZT_QT_PRECOMPILED})
  endif()
  target_precompile_headers(${target} REUSE_FROM zt_qt_pch)
  zt_precompile(${target})
endfunction()

# zt_precompiled_header_source(<owner> <users> <code>): writes the one source of a target that compiles a shared
# precompiled header.
function(zt_precompiled_header_source owner users code)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/${owner}.cpp"
    CONTENT "// Compiles the precompiled header that ${users} share.\n${code}")
endfunction()

# zt_target_defaults(<target> [TEST_CODE]): flags every target of ours gets. TEST_CODE: a sanitizer build compiles
# the target's own sources without the checks and only links their run-time: a test's own code took twice as long
# to compile with them, and what it tests, the libraries, keeps them.
function(zt_target_defaults target)
  cmake_parse_arguments(ARG "TEST_CODE" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZT_WARNING_FLAGS}>)
  if(ZT_SANITIZE)
    if(NOT ARG_TEST_CODE)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${ZT_SANITIZER_FLAGS}>)
    endif()
    target_link_options(${target} PRIVATE ${ZT_SANITIZER_FLAGS})
  endif()
  if(ZT_TSAN)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${ZT_TSAN_FLAGS}>)
    target_link_options(${target} PRIVATE ${ZT_TSAN_FLAGS})
  endif()
  if(ZT_FUZZ)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:${ZT_FUZZ_FLAGS}>)
  endif()
endfunction()

# zt_add_fuzzer(<name> SOURCES <files...> DEPS <libs...>)
# A libFuzzer executable, built only with ZT_FUZZ (clang). Run it by hand over its corpus folder.
function(zt_add_fuzzer name)
  if(NOT ZT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  zt_target_defaults(${name})
  target_link_options(${name} PRIVATE ${ZT_FUZZ_TARGET_FLAGS})
endfunction()

# zt_add_library(<name> [QT] SOURCES <files...> [DEPS <libs...>] [PRIVATE_DEPS <libs...>])
# The library's folder is on its users' include path, so headers are included as "<folder>/<Header>.h".
# QT runs the meta-object compiler on the library's sources (only Qt libraries pay for it).
function(zt_add_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    zt_precompile_qt_library(${name})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ZT_UNITY_LIBRARIES GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZT_UNITY_LIBRARIES})
  endif()
  zt_target_defaults(${name})
  if(ZT_SANITIZE)
    target_link_options(${name} INTERFACE ${ZT_SANITIZER_FLAGS})
  endif()
  if(ZT_TSAN)
    target_link_options(${name} INTERFACE ${ZT_TSAN_FLAGS})
  endif()
endfunction()

# zt_add_test_support(<name> SOURCES <files...> DEPS <libs...>)
# A static library of test doubles, free of GoogleTest, so that benchmarks built without tests can use it too.
function(zt_add_test_support name)
  if(NOT ZT_BUILD_TESTS AND NOT ZT_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  zt_add_library(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
endfunction()

# zt_add_test_shards(<name> <count> <environment>)
# Registers a test executable as <count> tests <name>.shard-<i>, each running every count-th of its tests in one
# process (GoogleTest's sharding). For builds where starting a process costs more than most tests take (a sanitizer
# build spends a second loading an executable and checking it for leaks at exit).
function(zt_add_test_shards name count environment)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.shard-${index} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}.shard-${index} PROPERTIES ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# zt_thread_test_sources(<result> <sources...>)
# The sources a ThreadSanitizer build compiles of a test executable: it runs only the suites that start threads
# ("...Threads"), so of the test files only those that hold such a suite, with every source that is not a test file.
# An executable without such a suite keeps all its sources (the build does not make it). A test file edited makes
# the build look again.
function(zt_thread_test_sources result)
  set(kept "")
  set(threads FALSE)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "_test\\.cpp$")
      if(IS_ABSOLUTE "${source}")
        set(path "${source}")
      else()
        set(path "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
      file(STRINGS "${path}" suites REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\([A-Za-z0-9_]*Threads,")
      if(NOT suites)
        continue()
      endif()
      set(threads TRUE)
    endif()
    list(APPEND kept "${source}")
  endforeach()
  if(threads)
    set(${result} ${kept} PARENT_SCOPE)
  else()
    set(${result} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# zt_add_tests(<name> [QT] [OWN_MAIN] [NO_DISCOVERY] SOURCES <files...> DEPS <libs...>)
# Builds one GoogleTest executable and registers its tests with CTest. Tests run with their folder's
# tests/data as ZT_TEST_DATA and the source tree as ZT_SOURCE_DIR in the environment (one variable only: the
# discovered tests' properties take no list). OWN_MAIN: the sources bring their main, which sets up whatever
# else the tests need (the user-interface tests create the application object and choose the platform there).
# NO_DISCOVERY: the tests need an environment of their own; the folder registers its runs with add_test.
function(zt_add_tests name)
  if(NOT ZT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;OWN_MAIN;NO_DISCOVERY" "" "SOURCES;DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ZT_TSAN)
    zt_thread_test_sources(sources ${ARG_SOURCES})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    zt_precompile_test_code(${name} QT)
  else()
    zt_precompile_test_code(${name})
  endif()
  if(ZT_UNITY_TESTS GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZT_UNITY_TESTS})
  endif()
  target_compile_definitions(${name} PRIVATE
    ZT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ZT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  zt_test_code_flags(${name})
  if(name IN_LIST ZT_SANITIZER_ONLY_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(ARG_NO_DISCOVERY)
    return()
  endif()
  if(ZT_TEST_SHARDS GREATER 0)
    zt_add_test_shards(${name} ${ZT_TEST_SHARDS} "ZT_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    return()
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZT_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()

# The script that runs a command on a private X server (see its head for the options).
set(ZT_X_SERVER ${CMAKE_CURRENT_LIST_DIR}/../scripts/x-server.sh)
# The property every test on a private X server has: the label by which the test script runs them apart from the
# other tests, a few at a time (each has its own server, and they mostly wait for it, but real input and a window
# manager keep their own time and lose the race against a machine busy with other tests), and by which the sanitizer
# build's run leaves them out (their code runs there in the offscreen tests; a real display and real input add the
# display's own events, not memory faults, and in a debug build they take longer than all the rest).
set(ZT_X_TEST_PROPERTIES LABELS x-server)

# zt_add_opengl_x_runs(<test executable> <gtest filter> <name:expected[:environment]>...)
# Runs of an executable's OpenGL tests on a private X server with software Mesa held to OpenGL 2.1, one test
# <executable>.<name> a run; ZT_EXPECT_OPENGL tells the tests what to expect (1: OpenGL must work, 0: it is switched
# off by the run's environment and the code must fall back). Unlike the other X runs they stay in the sanitizer
# build's run: when a surface is made, lost and freed is what offscreen tests cannot reach.
function(zt_add_opengl_x_runs tests filter)
  foreach(run ${ARGN})
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 expected)
    set(extra "")
    list(LENGTH run parts)
    if(parts GREATER 2)
      list(SUBLIST run 2 -1 extra)
    endif()
    add_test(NAME ${tests}.${name}
      COMMAND ${ZT_X_SERVER} --screen 1280x1024x24 -- $<TARGET_FILE:${tests}> --gtest_filter=${filter})
    set_tests_properties(${tests}.${name} PROPERTIES RESOURCE_LOCK x-server ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;MESA_GL_VERSION_OVERRIDE=2.1;MESA_GLSL_VERSION_OVERRIDE=120;ZT_EXPECT_OPENGL=${expected};ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;${extra}")
  endforeach()
endfunction()

# zt_x_screen(<dpi> <options variable> <scale variable>)
# The x-server.sh options of a screen at 96 or 144 DPI and Qt's screen scale factor that goes with it.
function(zt_x_screen dpi options scale)
  if(dpi EQUAL 144)
    set(${options} --screen 1920x1080x24 --dpi 144 PARENT_SCOPE)
    set(${scale} 1.5 PARENT_SCOPE)
  else()
    set(${options} --screen 1280x1024x24 --dpi 96 PARENT_SCOPE)
    set(${scale} 1 PARENT_SCOPE)
  endif()
endfunction()

# zt_add_x_tests(<tests> FILTER <gtest filter> [SUFFIX <text>] RUNS <name:options>...)
# Registers runs of a test executable's tests on a private X server, each run named <tests>.<name><suffix> and
# started by scripts/x-server.sh with its options (blank-separated, e.g. "xcb-144dpi:--dpi 144"). Screenshots go to
# the build folder's test-artifacts/<run name>.
function(zt_add_x_tests tests)
  if(NOT ZT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FILTER;SUFFIX" "RUNS" ${ARGN})
  foreach(run IN LISTS ARG_RUNS)
    string(FIND "${run}" ":" colon)
    string(SUBSTRING "${run}" 0 ${colon} name)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${run}" ${colon} -1 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    set(test ${tests}.${name}${ARG_SUFFIX})
    add_test(NAME ${test}
      COMMAND ${ZT_X_SERVER} ${options} --
              $<TARGET_FILE:${tests}> --gtest_filter=${ARG_FILTER})
    set_tests_properties(${test} PROPERTIES ${ZT_X_TEST_PROPERTIES} ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;ZT_TEST_ARTIFACTS=${PROJECT_BINARY_DIR}/test-artifacts/${test}")
  endforeach()
endfunction()

# zt_add_bundle(<target> OUTPUT <file> TREE <folder> VERSION <x.y.z>)
# Packs the folder tree into a setup bundle with the packager. The packager's depfile names every file and folder
# it packed, so a changed, added or removed file (which changes its folder's time) packs the bundle again.
function(zt_add_bundle target)
  cmake_parse_arguments(ARG "" "OUTPUT;TREE;VERSION" "" ${ARGN})
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND zt_bundle create ${ARG_OUTPUT} ${ARG_TREE} --version ${ARG_VERSION} --depfile ${ARG_OUTPUT}.d
    DEPENDS zt_bundle ${ARG_TREE}
    DEPFILE ${ARG_OUTPUT}.d
    COMMENT "Packing the setup bundle ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_OUTPUT})
endfunction()

# zt_embed_bundle(<target> NAME <resource> BUNDLE <file> [PRODUCER <target>])
# Links the bundle file into the target under the resource name, where the installer engine finds it by name: an
# assembler file includes the bytes (.incbin) and adds a record to the "zt_resources" name table. The object
# depends on the bundle explicitly, since the assembler's own depfile leaves .incbin files out.
function(zt_embed_bundle target)
  cmake_parse_arguments(ARG "" "NAME;BUNDLE;PRODUCER" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "${ARG_NAME}" id)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_${id}_resource.S)
  file(GENERATE OUTPUT ${source} CONTENT "\
  .section .rodata.zt_resource_${id},\"a\",@progbits
  .balign 16
zt_resource_data_${id}:
  .incbin \"${ARG_BUNDLE}\"
zt_resource_end_${id}:
  .section .rodata.zt_resource_name_${id},\"a\",@progbits
zt_resource_name_${id}:
  .asciz \"${ARG_NAME}\"
  .section zt_resources,\"aw\",@progbits
  .balign 8
  .quad zt_resource_name_${id}
  .quad zt_resource_data_${id}
  .quad zt_resource_end_${id} - zt_resource_data_${id}
  .section .note.GNU-stack,\"\",@progbits
")
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${ARG_BUNDLE})
  target_sources(${target} PRIVATE ${source})
  if(ARG_PRODUCER)
    add_dependencies(${target} ${ARG_PRODUCER})
  endif()
endfunction()
