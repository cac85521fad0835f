# Hash list and lexer: the name lookups and the tokeniser the expression language and the
# command-list parser stand on.
add_library(orv_lexer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scanner.cpp
)
target_link_libraries(orv_lexer PUBLIC orv_runtime)
target_link_libraries(orv_common INTERFACE orv_lexer)
