orv_test(test_recordset LABELS recordset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordset.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordsetStream.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_orvFieldTypes.cpp
  LIBS orv_recordset)
if(WIN32)
  target_link_libraries(test_recordset PRIVATE ole32)
endif()

# Over the system's dictionary, found beside the program as the programs find it; under Wine
# also the application server's binary data interface as a nested set's source.
set(recordset_dictionary_sources ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordsetDictionary.cpp)
if(WIN32)
  list(APPEND recordset_dictionary_sources ${CMAKE_CURRENT_LIST_DIR}/test_orvFieldTypes_win32.cpp)
endif()
orv_test(test_recordset_dictionary LABELS recordset
  SOURCES ${recordset_dictionary_sources}
  LIBS orv_recordset)
if(TARGET ralvento_dictionary)
  add_dependencies(test_recordset_dictionary ralvento_dictionary)
  add_custom_command(TARGET test_recordset_dictionary POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORV_RALVENTO_DICTIONARY}
            $<TARGET_FILE_DIR:test_recordset_dictionary>/RALVENTO.orv)
endif()
