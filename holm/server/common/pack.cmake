# The package protocol: requests, replies and locator exchanges framed over one connection.
add_library(orv_pack STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvpack.cpp
)
target_link_libraries(orv_pack PUBLIC orv_recordset orv_fastlzw orv_conn orv_streams orv_runtime)
target_link_libraries(orv_common INTERFACE orv_pack)
