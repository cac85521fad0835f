# Field definitions and interface dictionaries: the .orv reader, the cache, the lock and the
# change watcher with its hand-off to the main thread.
add_library(orv_dictionary STATIC
  ${CMAKE_CURRENT_LIST_DIR}/orvintf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvDictFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvDictPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvDictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvSync.cpp
)
target_link_libraries(orv_dictionary PUBLIC orv_lexer orv_streams orv_fastlzw orv_runtime)
target_link_libraries(orv_common INTERFACE orv_dictionary)

# The dictionary writer and the generator of the system's own dictionary: tools, not part of
# the programs.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/dictionaries ${CMAKE_CURRENT_BINARY_DIR}/dictionaries)
