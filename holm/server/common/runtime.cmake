# Run-time base: exceptions, format settings and conversions, values, the clock, the abstract
# stream and file streams.
add_library(orv_runtime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvSysUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvClasses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvVariant.cpp
)
target_link_libraries(orv_runtime PUBLIC orv_options)
target_link_libraries(orv_common INTERFACE orv_runtime)
