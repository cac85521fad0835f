# Brisavel end to end under Wine: the program, orvconn.dll, the stand-in application server with
# Ralvento.dll and a SQLite database, driven from outside by brisavel_driver.
if(WIN32 AND TARGET Brisavel)
  add_library(status_trace SHARED ${CMAKE_CURRENT_LIST_DIR}/status_trace.cpp)
  target_link_libraries(status_trace PRIVATE orv_options)
  target_link_options(status_trace PRIVATE -Wl,--kill-at) # the hook is found by its plain name
  add_executable(brisavel_driver ${CMAKE_CURRENT_LIST_DIR}/brisavel_driver.cpp)
  target_link_libraries(brisavel_driver PRIVATE orv_options psapi)
  set_target_properties(status_trace brisavel_driver PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${ORV_BRISAVEL_DIR})
  add_dependencies(brisavel_driver status_trace Brisavel orvappserver Ralvento orvmemorym)
  foreach(variant normal test)
    set(args ${CMAKE_BINARY_DIR})
    if(variant STREQUAL test)
      list(APPEND args /test) # links show their context first; the driver finds them all the same
    endif()
    add_test(NAME brisavel_e2e_${variant} COMMAND ${CMAKE_CURRENT_LIST_DIR}/brisavel-e2e.sh ${args})
    # One window program at a time on the shared Wine desktop: focus and the foreground are
    # the desktop's, not the program's.
    set_tests_properties(brisavel_e2e_${variant} PROPERTIES LABELS brisavel TIMEOUT 120 RESOURCE_LOCK wine_desktop)
  endforeach()
endif()
