orv_test(test_expression LABELS expression
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvConstraints.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvCalcEngine.cpp
  LIBS orv_expression)
