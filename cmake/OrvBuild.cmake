# Project-wide compile settings and the helpers every folder uses to declare its targets.

# Texts are written in UTF-8 and compiled to the system's Windows-1252 bytes. clang knows no
# other execution charset, so fuzz builds keep UTF-8 (they never compare message bytes).
set(ORV_CHARSET_FLAGS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ORV_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP1252)
endif()

add_library(orv_options INTERFACE)
target_compile_options(orv_options INTERFACE ${ORV_CHARSET_FLAGS} -Wall -Wextra -Wno-unused-parameter)
target_include_directories(orv_options INTERFACE ${PROJECT_SOURCE_DIR})
if(ORV_WERROR)
  # Sanitizer instrumentation makes GCC see uninitialised reads through std::variant that are not there.
  target_compile_options(orv_options INTERFACE -Werror $<$<BOOL:${ORV_SANITIZE}>:-Wno-error=maybe-uninitialized>)
endif()

if(WIN32)
  # SSE arithmetic so floating point agrees with the native build; static run-time so no
  # mingw DLL has to travel with the programs.
  target_compile_options(orv_options INTERFACE -msse2 -mfpmath=sse)
  target_compile_definitions(orv_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_link_options(orv_options INTERFACE -static -static-libgcc -static-libstdc++)
  # The server module turns faults into C++ exceptions (orvSehBridge) wherever in its code they
  # happen, the run-time libraries it links included: every instruction that may trap needs unwind
  # information and a call-site entry, or the throw ends in std::terminate.
  target_compile_options(orv_options INTERFACE -fnon-call-exceptions -fasynchronous-unwind-tables)
  # zlib too: the programs ship without zlib1.dll. A build folder that found the import library
  # before looks again.
  set(ZLIB_USE_STATIC_LIBS ON)
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
    unset(ZLIB_LIBRARY CACHE)
  endif()
else()
  find_package(Threads REQUIRED)
  target_link_libraries(orv_options INTERFACE Threads::Threads)
endif()

# AddressSanitizer and UBSan: the fuzz preset's clang build, and the native build's test run in the
# sanitize preset. Any report ends the test that made it.
set(ORV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(ORV_FUZZ)
  target_compile_options(orv_options INTERFACE ${ORV_SANITIZE_FLAGS} -fsanitize=fuzzer-no-link)
  target_link_options(orv_options INTERFACE ${ORV_SANITIZE_FLAGS})
elseif(ORV_SANITIZE)
  target_compile_options(orv_options INTERFACE ${ORV_SANITIZE_FLAGS})
  target_link_options(orv_options INTERFACE ${ORV_SANITIZE_FLAGS})
endif()

# GoogleTest from the distribution's sources, built with whichever toolchain is in use.
if(BUILD_TESTING AND NOT ORV_FUZZ AND NOT TARGET gtest)
  set(ORV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ORV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

include(GoogleTest)

# orv_test(<name> LABELS <label>... SOURCES <file>... LIBS <target>...)
# Natively every gtest case becomes a ctest test; under Wine one ctest test per program,
# since starting Wine per case would cost more than the cases themselves.
function(orv_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orv_options gtest_main gmock)
  # The cross toolchain drops gtest's SYSTEM include interface, so name the folders here.
  target_include_directories(${name} PRIVATE ${ORV_GTEST_SOURCE}/googletest/include ${ORV_GTEST_SOURCE}/googlemock/include)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# orv_fuzz(<name> SOURCES <file>... LIBS <target>... CORPUS <dir> LABELS <label>...)
# With ORV_FUZZ a libFuzzer binary; otherwise a plain program that replays the committed
# corpus, registered as a test.
function(orv_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} orv_options)
  if(ORV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS "${F_LABELS};fuzz")
  endif()
endfunction()

# The Windows programs and DLLs that load each other by bare name live together here.
set(ORV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

# orv_windows_dll(<target> DEF <file> SOURCES <file>...): a DLL named <target>.dll in ORV_BIN_DIR
# whose exports <file> lists.
function(orv_windows_dll target)
  cmake_parse_arguments(D "" "DEF" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${D_SOURCES} ${D_DEF})
  set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${ORV_BIN_DIR})
endfunction()

# orv_dictionaries_beside(<target> <file>...): each <file> (RALVENTO.orv, ORVSYSTEM.orv, ...) is the
# system dictionary the build generates under that library's name, copied beside <target>'s
# program after each link; programs find their dictionaries in their own folder. Nothing where
# the build generates no dictionaries.
function(orv_dictionaries_beside target)
  foreach(file ${ARGN})
    get_filename_component(stem ${file} NAME_WE)
    string(TOUPPER ${stem} library)
    string(TOLOWER ${stem} generator)
    if(NOT TARGET ${generator}_dictionary)
      continue()
    endif()
    add_dependencies(${target} ${generator}_dictionary)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORV_${library}_DICTIONARY} $<TARGET_FILE_DIR:${target}>/${file})
  endforeach()
endfunction()

# orv_sqlite_fixture(<fixture> <database> <label>): the test <fixture>_create makes a fresh SQLite
# demo database at <database> for the tests that require <fixture>.
# orv_uses_sqlite(<test> <fixture> <database>): <test> requires it and finds it through ORV_TEST_DB.
function(orv_sqlite_fixture fixture database label)
  add_test(NAME ${fixture}_create COMMAND ${PROJECT_SOURCE_DIR}/outside/db/make_sqlite_db.sh ${database})
  set_tests_properties(${fixture}_create PROPERTIES FIXTURES_SETUP ${fixture} LABELS ${label})
endfunction()
function(orv_uses_sqlite test fixture database)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture}
    ENVIRONMENT "ORV_TEST_DB=DRIVER={SQLite3}\;Database=${database}\;Timeout=100000")
endfunction()

# Platform halves of a unit are siblings <unit>_win.cpp and <unit>_posix.cpp behind its header;
# a library lists <unit>${ORV_PLATFORM}.cpp.
if(WIN32)
  set(ORV_PLATFORM _win)
else()
  set(ORV_PLATFORM _posix)
endif()

# orv_debian_source(<var> <package> <file>): the folder of Debian's <package> sources that
# scripts/fetch-debian-source.sh fetched (the cache variable <var> may name another), when it holds
# <file>; else <var> is empty. For the mingw build, which has no packages of its own for them.
function(orv_debian_source var package file)
  file(GLOB found LIST_DIRECTORIES true "$ENV{ORV_DEPS_CACHE}/${package}/${package}-*"
       /var/cache/orv-deps/${package}/${package}-*)
  set(default "")
  if(found)
    list(GET found 0 default)
  endif()
  set(${var} "${default}" CACHE PATH "Debian's ${package} sources")
  if(NOT EXISTS "${${var}}/${file}")
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()
