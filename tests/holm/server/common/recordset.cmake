orv_test(test_recordset LABELS recordset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordset.cpp
  LIBS orv_recordset)
