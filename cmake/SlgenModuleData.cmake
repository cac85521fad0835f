# Options blocks for our own test modules, written by the build-host generator slgen (built by
# the native preset; the cross build finds it there or through SLGEN_EXECUTABLE).
#   slgen_module_data(<target> END)                 block appended to the linked module
#   slgen_module_data(<target> RESOURCE <first>)    SLDATA resource from a first link <first> of
#                                                   the same sources (two-pass link)
find_program(SLGEN_EXECUTABLE slgen PATHS ${PROJECT_SOURCE_DIR}/build/native/crash_report/slgen NO_DEFAULT_PATH)

function(slgen_module_data target mode)
  if(mode STREQUAL "END")
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${SLGEN_EXECUTABLE} $<TARGET_FILE:${target}> --end VERBATIM)
  elseif(mode STREQUAL "RESOURCE")
    set(first ${ARGV2})
    set(block ${CMAKE_CURRENT_BINARY_DIR}/${target}.sldata)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_sldata.rc)
    add_custom_command(OUTPUT ${block} COMMAND ${SLGEN_EXECUTABLE} $<TARGET_FILE:${first}> --resource ${block}
                       DEPENDS ${first} VERBATIM)
    file(WRITE ${rc} "SLDATA RCDATA \"${block}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${block})
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()
