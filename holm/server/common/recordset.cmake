# Record sets: field types and value writers, the typed record set and its stream format.
add_library(orv_recordset STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvFieldTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvRecordset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvRecordsetDefinitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvRecordsetRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvRecordsetStream.cpp
)
target_link_libraries(orv_recordset PUBLIC orv_dictionary orv_expression orv_streams orv_runtime)
# The application server's data interface as a nested record set's source: Win32 only.
if(WIN32)
  target_sources(orv_recordset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/orvFieldTypes_win.cpp)
  target_link_libraries(orv_recordset PUBLIC oleaut32)
else()
  target_sources(orv_recordset PRIVATE ${CMAKE_CURRENT_LIST_DIR}/orvFieldTypes_posix.cpp)
endif()
target_link_libraries(orv_common INTERFACE orv_recordset)
