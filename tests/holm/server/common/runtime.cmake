orv_test(test_classes LABELS runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvClasses.cpp LIBS orv_runtime)
orv_test(test_sysutils LABELS runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvSysUtils.cpp LIBS orv_runtime)
orv_test(test_variant LABELS runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvVariant.cpp LIBS orv_runtime)
