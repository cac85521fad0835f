# Run-time base: exceptions, format settings, values, the abstract stream and file streams.
add_library(orv_runtime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvSysUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvClasses.cpp
)
target_link_libraries(orv_runtime PUBLIC orv_options)
target_link_libraries(orv_common INTERFACE orv_runtime)
