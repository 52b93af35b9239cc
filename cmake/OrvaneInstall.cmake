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
# Only the headers a user of the libraries includes: a library's Impl/ folders and the few
# implementation headers that sit beside its public ones stay in the source tree.
set(internal_headers
  # Keel: helpers of the stream and tree sources.
  EscapeScan.h GeneralReal.h NestingDepth.h SeekRefused.h TreeText.h
  # platform: the libcurl transfer and the crash handler's signal-safe writer.
  CurlLibrary.h CurlTransfer.h SignalSafeWrite.h)
set(internal_patterns "")
foreach(header IN LISTS internal_headers)
  list(APPEND internal_patterns PATTERN ${header} EXCLUDE)
endforeach()
foreach(library IN LISTS shared_libraries)
  get_target_property(folder ${library} ORVANE_FOLDER)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION include/orvane/${folder}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "Impl" EXCLUDE
    ${internal_patterns})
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
