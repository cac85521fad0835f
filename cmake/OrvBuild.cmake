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
