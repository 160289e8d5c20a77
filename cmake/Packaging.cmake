# The Debian package (tools/package.sh runs cpack -G DEB on a packaged build).
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Korvel developers")
set(CPACK_PACKAGE_CONTACT "The Korvel developers <developers@korvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programming tool for QBX:BUS intercom door stations")
set(CPACK_PACKAGE_DESCRIPTION
"Korvel is the technician's tool for the door stations of a QBX:BUS
intercom installation. The PC reaches the two-wire bus through a serial
interface box on a COM port at 9600 baud. Korvel finds the box and the door
stations, reads and writes the phone serial numbers behind every call
button and the MAIN door station's parameter block, watches button presses
live, keeps phone lists in a searchable library and whole installations as
site files, with a backup before every write.

The package holds the program (korvel), its command-line front end
(korvel-cli) and the bus simulator (qbxsim).

Serial ports belong to the group dialout: add the technician's account to
it (sudo adduser USER dialout, then log in again) so that Korvel can open
the interface box's port.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The window needs a platform plugin, which no library names as a dependency.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvel.invalid/")
set(CPACK_GENERATOR DEB)

# The Windows installer, made on a Windows machine with NSIS installed: cpack
# in the build folder. Qt's libraries and plugins are copied beside the
# programs at install time.
if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Korvel)
  # A folder of the technician's own: the settings file lives beside the
  # program, and the program replaces itself on update.
  set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\Programs")
  set(CPACK_PACKAGE_EXECUTABLES "Korvel.x64;Korvel")
  set(CPACK_NSIS_DISPLAY_NAME Korvel)
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET korvel_app OUTPUT_SCRIPT korvel_deploy_script
      NO_UNSUPPORTED_PLATFORM_ERROR)
  else()
    qt_generate_deploy_app_script(TARGET korvel_app FILENAME_VARIABLE korvel_deploy_script
      NO_UNSUPPORTED_PLATFORM_ERROR)
  endif()
  install(SCRIPT ${korvel_deploy_script})
endif()
include(CPack)
