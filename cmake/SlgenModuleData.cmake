# Debug data for our own test modules, written by the build-host generator slgen (built by the
# native preset; the cross build finds it there or through SLGEN_EXECUTABLE).
#   slgen_module_data(<target> RESOURCE <first> [PASSWORD <text>] [LEAK_OPTIONS <byte>] [OPTIONS <name=value>...])
#       SLDATA resource from a first link <first> of the same sources (two-pass link); names are
#       locked with the password's key, which the block's check value lets the library verify
#   slgen_module_data(<target> <carrier>...)
#       after each link, carriers among END (block appended to the module), MAP, JDBG, TDS (files
#       beside it) and JCLDEBUG (a section added to it)
#   OPTIONS: the module's own options in its block, by field name (slgen --option), after the test
#   defaults (no dialog, no automatic end)
find_program(SLGEN_EXECUTABLE slgen PATHS ${PROJECT_SOURCE_DIR}/build/native/crash_report/slgen NO_DEFAULT_PATH)

function(slgen_module_data target)
  cmake_parse_arguments(PARSE_ARGV 1 SLGEN "" "PASSWORD;RESOURCE;LEAK_OPTIONS" "OPTIONS")
  set(flags)
  foreach(setting ${SLGEN_OPTIONS})
    list(APPEND flags --option ${setting})
  endforeach()
  if(DEFINED SLGEN_PASSWORD)
    list(APPEND flags --password ${SLGEN_PASSWORD})
  endif()
  if(DEFINED SLGEN_LEAK_OPTIONS)
    list(APPEND flags --leak-options ${SLGEN_LEAK_OPTIONS})
  endif()
  if(DEFINED SLGEN_RESOURCE)
    set(block ${CMAKE_CURRENT_BINARY_DIR}/${target}.sldata)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_sldata.rc)
    add_custom_command(OUTPUT ${block}
                       COMMAND ${SLGEN_EXECUTABLE} $<TARGET_FILE:${SLGEN_RESOURCE}> --resource ${block} ${flags}
                       DEPENDS ${SLGEN_RESOURCE} VERBATIM)
    file(WRITE ${rc} "SLDATA RCDATA \"${block}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${block})
    target_sources(${target} PRIVATE ${rc})
    return()
  endif()
  foreach(carrier ${SLGEN_UNPARSED_ARGUMENTS})
    if(NOT carrier MATCHES "^(END|MAP|JDBG|TDS|JCLDEBUG)$")
      message(FATAL_ERROR "slgen_module_data: unknown carrier ${carrier}")
    endif()
    string(TOLOWER ${carrier} flag)
    list(APPEND flags --${flag})
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${SLGEN_EXECUTABLE} $<TARGET_FILE:${target}> ${flags}
                     VERBATIM)
endfunction()
