# The built-in configuration: resources/default.json.in with the distributor's hosts filled in,
# written to ORVANE_DEFAULT_CONFIG; every resources folder (build tree, tests, install) gets it as
# default.json. What ships names only https servers that are not this machine, so a host must be a
# plain name or address (an optional port after it) and never a loopback one.
foreach(host_variable ORVANE_DOWNLOAD_HOST ORVANE_STATISTICS_HOST)
  set(host "${${host_variable}}")
  string(TOLOWER "${host}" lower_host)
  if(NOT host MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
    message(FATAL_ERROR "${host_variable} must be a host name or address, optionally with a port: \"${host}\"")
  endif()
  if(lower_host MATCHES "^(localhost|.*\\.localhost|127\\.[0-9.]*|0\\.[0-9.]*|0)(:[0-9]+)?$")
    message(FATAL_ERROR "${host_variable} names this machine (\"${host}\"): the built-in configuration only names the distributor's servers")
  endif()
endforeach()
set(ORVANE_DEFAULT_CONFIG ${CMAKE_BINARY_DIR}/generated/default.json CACHE INTERNAL
    "The built-in configuration with the build's hosts")
configure_file(${PROJECT_SOURCE_DIR}/resources/default.json.in ${ORVANE_DEFAULT_CONFIG} @ONLY)
