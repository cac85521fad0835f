# Record sets: field types and value writers, the typed record set and its stream format.
add_library(orv_recordset STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvFieldTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvRecordset.cpp
)
target_link_libraries(orv_recordset PUBLIC orv_dictionary orv_expression orv_streams orv_runtime)
target_link_libraries(orv_common INTERFACE orv_recordset)
