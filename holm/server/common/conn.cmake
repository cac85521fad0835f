# The abstract connection under the package protocol (header only).
add_library(orv_conn INTERFACE)
target_link_libraries(orv_conn INTERFACE orv_runtime)
target_link_libraries(orv_common INTERFACE orv_conn)
