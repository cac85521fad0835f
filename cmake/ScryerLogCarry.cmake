# scryerlog_carry(<target>): <target> carries the crash-report library: its start and end, the
# exports, and the C++ run time's raise and end-of-catch wrapped at link time (the run time is
# linked statically, so its own throws are wrapped too). The module runs the library's step
# (scryer::ScryerLog::StartStep/EndStep) among its own. A DLL's DllMain is wrapped too: an OS
# exception it lets out is reported before the loader fails the load.
function(scryerlog_carry target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:scryerlog_carrier>)
  target_link_libraries(${target} PRIVATE scryerlog)
  target_link_options(${target} PRIVATE -Wl,--wrap=__cxa_throw -Wl,--wrap=__cxa_end_catch)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:scryerlog_dll_carrier>)
    target_link_options(${target} PRIVATE -Wl,--wrap=DllMain@12)
  endif()
endfunction()
