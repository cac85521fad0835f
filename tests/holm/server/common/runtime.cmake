orv_test(test_classes LABELS runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvClasses.cpp LIBS orv_runtime)
