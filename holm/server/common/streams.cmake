# Streams and buffers, and the shared monitor they report to.
add_library(orv_streams STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SharedMon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvStreams.cpp
)
target_link_libraries(orv_streams PUBLIC orv_runtime)
target_link_libraries(orv_common INTERFACE orv_streams)
