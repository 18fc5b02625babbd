# Manual pages, the copyright file, the changelog and the Debian package
# (cpack -G DEB).

# The project's own contact, for the Maintainer field and the copyright file;
# packaging/changelog.Debian names it too.
set(MNK_CONTACT "МНК developers <maintainers@users.noreply.c-seed-f4d0632c.example>")

# Pages and the changelog go in compressed, as Debian's policy wants them:
# gzip -9n keeps the file free of a time stamp, so the package is the same
# from build to build.
find_program(MNK_GZIP gzip)
function(mnk_compressed_file source destination)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  if(NOT MNK_GZIP)
    install(FILES ${file} DESTINATION ${destination})
    return()
  endif()
  get_filename_component(name ${source} NAME)
  string(MAKE_C_IDENTIFIER ${source} tag)  # man/ru/mnk.1 -> man_ru_mnk_1
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/compressed/${tag})
  add_custom_command(OUTPUT ${directory}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${directory}/${name}
    COMMAND ${MNK_GZIP} -9nf ${directory}/${name}
    DEPENDS ${file} VERBATIM)
  add_custom_target(${tag} ALL DEPENDS ${directory}/${name}.gz)
  install(FILES ${directory}/${name}.gz DESTINATION ${destination})
endfunction()

mnk_compressed_file(man/mnk.1 ${CMAKE_INSTALL_MANDIR}/man1)
mnk_compressed_file(man/ru/mnk.1 ${CMAKE_INSTALL_MANDIR}/ru/man1)
mnk_compressed_file(packaging/changelog.Debian ${CMAKE_INSTALL_DOCDIR})

# The copyright file in Debian's machine-readable format, its text taken
# from LICENSE (Debian's name for this licence is Expat).
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE mnk_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" mnk_match "${mnk_license}")
set(mnk_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" mnk_license "${mnk_license}")
string(STRIP "${mnk_license}" mnk_license)
string(REPLACE "\n\n" "\n.\n" mnk_license "${mnk_license}")  # a blank line is " ."
string(REPLACE "\n" "\n " mnk_license " ${mnk_license}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: mnk\n"
  "Upstream-Contact: ${MNK_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${mnk_holder}\n"
  "License: Expat\n"
  "${mnk_license}\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.Debian)

# strip keeps the compiler's .comment section, which Debian's own builds drop.
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mnk\")
  endif()")
endif()

set(CPACK_PACKAGE_NAME mnk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MNK_CONTACT}")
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

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MNK_CONTACT}")
# Revision 1 of the package of each release: a package with a revision
# carries its changelog as changelog.Debian.gz, and the changelog's first
# entry must name that version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.Debian mnk_entry LIMIT_COUNT 1)
if(NOT mnk_entry MATCHES "^mnk \\(${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog.Debian begins with \"${mnk_entry}\", "
                      "not with mnk (${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps finds the C library version needed
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # mnk_VERSION-RELEASE_ARCH.deb

include(CPack)
