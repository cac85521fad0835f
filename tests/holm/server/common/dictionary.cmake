orv_test(test_dictionary LABELS dictionary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvintf.cpp ${CMAKE_CURRENT_LIST_DIR}/test_orvDictFile.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_orvDictionary.cpp
  LIBS orv_dictwriter orv_dictionary)
if(TARGET ralvento_dictionary)
  add_dependencies(test_dictionary ralvento_dictionary)
  target_compile_definitions(test_dictionary PRIVATE ORV_RALVENTO_DICTIONARY="${ORV_RALVENTO_DICTIONARY}")
endif()

# Under Wine: the ORVFILE resource, the file beside the program and the change watcher. The
# resource has its own name, so the RALVENTO.orv other tests place in this folder stays theirs.
if(WIN32 AND TARGET ralvento_dictionary)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/test_dictionary_win32.rc)
  file(WRITE ${rc} "RALVTEST ORVFILE \"${ORV_RALVENTO_DICTIONARY}\"\n")
  set(res ${CMAKE_CURRENT_BINARY_DIR}/test_dictionary_win32.res.o)
  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff -i ${rc} -o ${res}
    DEPENDS ${rc} ralvento_dictionary ${ORV_RALVENTO_DICTIONARY})
  orv_test(test_dictionary_win32 LABELS dictionary
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dictionary_win32.cpp ${res}
    LIBS orv_dictwriter orv_dictionary)
endif()
