# Block codec for payload chunks and dictionary records.
add_library(orv_fastlzw STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fastlzw.cpp
)
target_link_libraries(orv_fastlzw PUBLIC orv_runtime)
target_link_libraries(orv_common INTERFACE orv_fastlzw)
