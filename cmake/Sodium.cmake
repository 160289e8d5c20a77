# libsodium for the update signatures, as the target korvel_sodium: through
# pkg-config (Debian's libsodium-dev, MSYS2), or, when SODIUM_ROOT is set,
# from libsodium's release archive for Windows unpacked there (the Windows
# preset; Qt's installer brings no pkg-config).
set(SODIUM_ROOT "" CACHE PATH "libsodium's folder with include/ and lib/ (empty: pkg-config)")

if(SODIUM_ROOT STREQUAL "")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
  add_library(korvel_sodium ALIAS PkgConfig::SODIUM)
  return()
endif()

find_path(SODIUM_INCLUDE_DIR sodium.h PATHS ${SODIUM_ROOT}/include NO_DEFAULT_PATH)
# The static library first: then no libsodium DLL has to travel with the program.
find_library(SODIUM_LIBRARY NAMES libsodium.a sodium libsodium
  PATHS ${SODIUM_ROOT}/lib ${SODIUM_ROOT}/x64/Release/v143/static NO_DEFAULT_PATH)
if(NOT SODIUM_INCLUDE_DIR OR NOT SODIUM_LIBRARY)
  message(FATAL_ERROR "SODIUM_ROOT=${SODIUM_ROOT}: no include/sodium.h and lib/libsodium.a there "
    "(unpack libsodium's release archive for this compiler so that they are)")
endif()
add_library(korvel_sodium UNKNOWN IMPORTED GLOBAL)
set_target_properties(korvel_sodium PROPERTIES
  IMPORTED_LOCATION ${SODIUM_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${SODIUM_INCLUDE_DIR})
if(NOT SODIUM_LIBRARY MATCHES "\\.dll\\.a$")
  # The header declares its functions as imported from a DLL unless told.
  set_property(TARGET korvel_sodium PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
endif()
if(WIN32)
  # The random numbers come from the system's RtlGenRandom.
  set_property(TARGET korvel_sodium PROPERTY INTERFACE_LINK_LIBRARIES advapi32)
endif()
