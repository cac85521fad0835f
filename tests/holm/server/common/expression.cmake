orv_test(test_expression LABELS expression
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvConstraints.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvCalcEngine.cpp
  LIBS orv_expression)

# Computed and aggregate fields inside record sets.
orv_test(test_calcfields LABELS expression
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvCalcFields.cpp
  LIBS orv_recordset)
if(WIN32)
  target_link_libraries(test_calcfields PRIVATE ole32)
endif()
