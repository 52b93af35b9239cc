# What `cmake --install` lays out: the program with its resources, and the shared libraries with
# their public headers and a CMake package, OrvaneKeel, that other projects find with
# find_package(OrvaneKeel) and link as OrvaneKeel::<library>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS installer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane-installer
  PATTERN "default.json.in" EXCLUDE)
install(FILES ${ORVANE_DEFAULT_CONFIG} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane-installer)

get_property(shared_libraries GLOBAL PROPERTY ORVANE_SHARED_LIBRARIES)
install(TARGETS ${shared_libraries} EXPORT OrvaneKeelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(library IN LISTS shared_libraries)
  get_target_property(folder ${library} ORVANE_FOLDER)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION include/orvane/${folder}
    FILES_MATCHING PATTERN "*.h")
endforeach()

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneKeel)
install(EXPORT OrvaneKeelTargets NAMESPACE OrvaneKeel:: DESTINATION ${package_folder})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvaneKeelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OrvaneKeelConfig.cmake INSTALL_DESTINATION ${package_folder})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvaneKeelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrvaneKeelConfig.cmake
              ${CMAKE_BINARY_DIR}/OrvaneKeelConfigVersion.cmake
        DESTINATION ${package_folder})
