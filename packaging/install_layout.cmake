# Where an installed Dashview keeps its files (GNUInstallDirs, under any
# prefix), and how the programs reach them: only by paths relative to the
# executable, so the build folder and every prefix work the same way.
include(GNUInstallDirs)

set(DASHVIEW_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/dashview)     # map page, Leaflet
set(DASHVIEW_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/dashview)    # web engine module

file(RELATIVE_PATH DASHVIEW_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${DASHVIEW_INSTALL_DATADIR})
file(RELATIVE_PATH DASHVIEW_MODULES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${DASHVIEW_INSTALL_MODULEDIR})
file(RELATIVE_PATH _dashview_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

# Installed programs find libjekt through a run path relative to themselves
# (none is needed, and none is set, when the library goes to a system folder).
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} _dashview_system_libdir)
if(_dashview_system_libdir EQUAL -1)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${_dashview_lib_from_bin}")
endif()
