# Run by cpack on the staged Debian package: there libjekt lies in the
# loader's own folders, so the run paths a prefix install needs come out
# (Debian forbids them).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      file(RPATH_REMOVE FILE "${file}")
    endif()
  endif()
endforeach()
