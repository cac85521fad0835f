# The package protocol over a scripted connection; the golden request uses the system's dictionary.
orv_test(test_orvpack LABELS wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_orvpack.cpp LIBS orv_pack)
if(TARGET ralvento_dictionary)
  add_dependencies(test_orvpack ralvento_dictionary)
  add_custom_command(TARGET test_orvpack POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORV_RALVENTO_DICTIONARY} $<TARGET_FILE_DIR:test_orvpack>/RALVENTO.orv)
endif()
