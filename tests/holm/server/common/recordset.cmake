orv_test(test_recordset LABELS recordset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordset.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordsetStream.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_orvFieldTypes.cpp
  LIBS orv_recordset)
if(WIN32)
  target_link_libraries(test_recordset PRIVATE ole32)
endif()

# Over the system's dictionary, found beside the program as the programs find it.
orv_test(test_recordset_dictionary LABELS recordset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvRecordsetDictionary.cpp
  LIBS orv_recordset)
if(TARGET ralvento_dictionary)
  add_dependencies(test_recordset_dictionary ralvento_dictionary)
  add_custom_command(TARGET test_recordset_dictionary POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORV_RALVENTO_DICTIONARY}
            $<TARGET_FILE_DIR:test_recordset_dictionary>/RALVENTO.orv)
endif()
