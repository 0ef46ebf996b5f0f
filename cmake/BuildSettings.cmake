# Build settings. The defaults point at the local stand-in service
# (tools/localservice); a release build sets the real values.
set(PV_HANDSHAKE_TOKEN "k3v9q2m7x4w8" CACHE STRING "Launcher handshake token: 12 lower-case letters or digits")
set(PV_API_KEY "PVLOCAL001" CACHE STRING "Application API key: 10 upper-case letters or digits")
set(PV_SERVICE_DOMAIN "localhost" CACHE STRING "Service domain")
set(PV_LOCAL_PORT "47443" CACHE STRING "Port of the local service used by the run command")
set(PV_REST_ENDPOINT "https://api.localhost:${PV_LOCAL_PORT}/rest/" CACHE STRING "REST endpoint of the service")
set(PV_SITE_HOST "www.localhost:${PV_LOCAL_PORT}" CACHE STRING "Host (and port) of the service's web site")
set(PV_UPDATE_PUBKEY "" CACHE FILEPATH "PEM public key that signs update.dat (empty: updates are refused)")

if(NOT PV_HANDSHAKE_TOKEN MATCHES "^[a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9]$")
  message(FATAL_ERROR "PV_HANDSHAKE_TOKEN must be 12 lower-case letters or digits")
endif()
if(NOT PV_API_KEY MATCHES "^[A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9]$")
  message(FATAL_ERROR "PV_API_KEY must be 10 upper-case letters or digits")
endif()

set(PV_UPDATE_PUBKEY_PEM "")
if(PV_UPDATE_PUBKEY)
  file(READ "${PV_UPDATE_PUBKEY}" PV_UPDATE_PUBKEY_PEM)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/pvbuildconfig.h.in ${CMAKE_BINARY_DIR}/generated/pvbuildconfig.h @ONLY)
add_library(pvbuildconfig INTERFACE)
target_include_directories(pvbuildconfig INTERFACE ${CMAKE_BINARY_DIR}/generated)
