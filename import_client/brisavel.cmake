# Brisavel.exe, the import window, in a folder of its own with what it finds beside it: HEADER.fla,
# orvconn.dll and orvclient.ini pointing at the stand-in application server on loopback (never
# empty: an empty FORCEADDRESS broadcasts). The RALVENTO dictionary travels inside as a resource.
if(WIN32 AND TARGET ralvento_dictionary)
  set(ORV_BRISAVEL_DIR ${CMAKE_BINARY_DIR}/brisavel CACHE INTERNAL "Brisavel.exe and what it needs beside it")
  set(ORV_DEMO_PORT 16015 CACHE STRING "Loopback port of the stand-in application server in the demo")

  set(rc ${CMAKE_CURRENT_BINARY_DIR}/Brisavel.rc)
  file(WRITE ${rc} "RALVENTO ORVFILE \"${ORV_RALVENTO_DICTIONARY}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ORV_RALVENTO_DICTIONARY})

  # The runtime's message boxes on the screen (a program with a desktop; the server module has none).
  add_library(brisavel_boxes STATIC ${CMAKE_CURRENT_LIST_DIR}/MessageBoxSink_win.cpp)
  target_link_libraries(brisavel_boxes PUBLIC orv_dictionary orv_options)

  add_executable(Brisavel WIN32
    ${CMAKE_CURRENT_LIST_DIR}/Brisavel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cUpdateCeps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RemoteCommandRunner.cpp
    ${rc})
  target_link_libraries(Brisavel PRIVATE orv_import ctl_controls orv_clientrt brisavel_boxes orv_options)
  set_target_properties(Brisavel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_BRISAVEL_DIR})
  add_dependencies(Brisavel ralvento_dictionary)
  # Copied again whenever either changes, not only when the program is linked.
  set(beside ${ORV_BRISAVEL_DIR}/HEADER.fla ${ORV_BRISAVEL_DIR}/orvconn.dll)
  add_custom_command(OUTPUT ${beside}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/data/HEADER.fla $<TARGET_FILE:orvconn>
            ${ORV_BRISAVEL_DIR}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/HEADER.fla orvconn)
  add_custom_target(brisavel_beside ALL DEPENDS ${beside})
  file(WRITE ${ORV_BRISAVEL_DIR}/orvclient.ini
    "[CLIENT]\r\nFORCEADDRESS=127.0.0.1:${ORV_DEMO_PORT}\r\nTIMEOUT=30000\r\n")
endif()
