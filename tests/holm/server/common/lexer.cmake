orv_test(test_lexer LABELS lexer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_GHash.cpp ${CMAKE_CURRENT_LIST_DIR}/test_Scanner.cpp
  LIBS orv_lexer)
