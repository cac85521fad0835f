orv_test(test_streams LABELS streams
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvStreams.cpp ${CMAKE_CURRENT_LIST_DIR}/test_BufferedStream.cpp
  LIBS orv_streams)
# Each in its own process: the name counter and the shared monitor are process-wide.
orv_test(test_tempnames LABELS streams SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_TempNames.cpp LIBS orv_streams)
orv_test(test_sharedmon LABELS streams SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_SharedMon.cpp LIBS orv_streams)
if(WIN32)
  target_link_libraries(test_streams PRIVATE ole32)
endif()
