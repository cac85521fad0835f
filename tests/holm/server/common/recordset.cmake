orv_test(test_recordset LABELS recordset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordset.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordsetStream.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_orvFieldTypes.cpp
  LIBS orv_recordset)
if(WIN32)
  target_link_libraries(test_recordset PRIVATE ole32)
endif()
