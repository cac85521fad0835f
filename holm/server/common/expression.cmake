# The expression language and the evaluators of computed and aggregate fields.
add_library(orv_expression STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvConstraints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvCalcEngine.cpp
)
target_link_libraries(orv_expression PUBLIC orv_lexer orv_runtime)
target_link_libraries(orv_common INTERFACE orv_expression)
