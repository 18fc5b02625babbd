# Manual pages and the Debian package (cpack -G DEB).

# The pages go in compressed, as Debian's policy wants them: gzip -9n keeps
# the file free of a time stamp, so the package is the same from build to build.
find_program(MNK_GZIP gzip)
function(mnk_manual_page source destination)
  set(page ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  if(NOT MNK_GZIP)
    install(FILES ${page} DESTINATION ${destination})
    return()
  endif()
  get_filename_component(name ${source} NAME)
  string(MAKE_C_IDENTIFIER ${source} tag)  # man/ru/mnk.1 -> man_ru_mnk_1
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/man-pages/${tag})
  add_custom_command(OUTPUT ${directory}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${directory}/${name}
    COMMAND ${MNK_GZIP} -9nf ${directory}/${name}
    DEPENDS ${page} VERBATIM)
  add_custom_target(${tag} ALL DEPENDS ${directory}/${name}.gz)
  install(FILES ${directory}/${name}.gz DESTINATION ${destination})
endfunction()

mnk_manual_page(man/mnk.1 ${CMAKE_INSTALL_MANDIR}/man1)
mnk_manual_page(man/ru/mnk.1 ${CMAKE_INSTALL_MANDIR}/ru/man1)

set(CPACK_PACKAGE_NAME mnk)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "МНК developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "least-squares polynomial fit of measured points, with a table")
set(CPACK_PACKAGE_DESCRIPTION
    "A terminal program that reads measured points from a data file, fits a\n"
    "polynomial to them by the method of least squares, prints its\n"
    "coefficients and a table of its values. It is a native port of a DOS\n"
    "console program and gives that program's results byte for byte.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "МНК developers")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps finds the C++ run-time libraries
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # mnk_VERSION_ARCH.deb

include(CPack)
