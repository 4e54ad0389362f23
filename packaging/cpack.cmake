# The Debian package. Its dependencies come from the shared libraries the
# programs link (dpkg-shlibdeps), so `apt install ./dashview_*.deb` brings
# what a fresh system lacks.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dashview)
set(CPACK_PACKAGE_VENDOR "The Dashview developers")
set(CPACK_PACKAGE_CONTACT "${DASHVIEW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the recordings of dashcam memory cards")
set(CPACK_PACKAGE_DESCRIPTION
"Dashview plays the recordings of a car dashcam's memory card, a card image\n\
or a folder of copied recordings: up to three camera channels in step, with\n\
speed, accelerometer curves and a map. It backs up, checks and formats cards.\n\
The package also holds jekt, a command-line tool, and libjekt, a C library,\n\
that read and write the card's own file system.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# mkcard and format run mkfs.fat and mtools; Leaflet's page is shown by the
# web engine module, which dpkg-shlibdeps sees like the programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dosfstools, mtools")
# libjekt goes into the loader's folders: its cache is refreshed by trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/deb_run_paths.cmake)
include(CPack)
