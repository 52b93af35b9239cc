# In the build tree the program looks for its resources in <exe dir>/resources: the program's
# folder and the tests' folder each hold a copy, with the built-in configuration generated for this
# build as default.json. One command refreshes both when a resource changes (a new or removed file
# reconfigures through the glob); targets that run with the resources depend on orvane_resources.
# Included once ORVANE_DEFAULT_CONFIG is set.
file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
set(resource_copies ${CMAKE_BINARY_DIR}/bin/resources ${CMAKE_BINARY_DIR}/tests/resources)
set(resource_stamp ${CMAKE_BINARY_DIR}/resources.stamp)
set(copy_commands "")
foreach(copy IN LISTS resource_copies)
  list(APPEND copy_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_DEFAULT_CONFIG} ${copy}/default.json)
endforeach()
add_custom_command(OUTPUT ${resource_stamp}
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${resource_stamp}
  DEPENDS ${resource_files} ${ORVANE_DEFAULT_CONFIG}
  COMMENT "Copying the resources into the build tree"
  VERBATIM)
add_custom_target(orvane_resources DEPENDS ${resource_stamp})
