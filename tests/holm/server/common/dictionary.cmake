orv_test(test_dictionary LABELS dictionary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvintf.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvDictFile.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_orvDictionary.cpp
  LIBS orv_dictwriter orv_dictionary)
if(TARGET ralvento_dictionary)
  add_dependencies(test_dictionary ralvento_dictionary)
  target_compile_definitions(test_dictionary PRIVATE ORV_RALVENTO_DICTIONARY="${ORV_RALVENTO_DICTIONARY}")
endif()
