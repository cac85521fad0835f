# scryerlog_carry(<target>): <target> carries the crash-report library: its start and end, the
# exports, and the C++ run time's raise and end-of-catch wrapped at link time (the run time is
# linked statically, so its own throws are wrapped too). The module runs the library's step
# (scryer::ScryerLog::StartStep/EndStep) among its own.
function(scryerlog_carry target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:scryerlog_carrier>)
  target_link_libraries(${target} PRIVATE scryerlog)
  target_link_options(${target} PRIVATE -Wl,--wrap=__cxa_throw -Wl,--wrap=__cxa_end_catch)
endfunction()
