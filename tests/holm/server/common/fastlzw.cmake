orv_test(test_fastlzw LABELS compression SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fastlzw.cpp LIBS orv_fastlzw)
