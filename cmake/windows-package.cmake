# The Windows package (cpack -G ZIP in the windows build):
# mnk-VERSION-windows-x86_64.zip with mnk.exe, the sample данные.txt beside
# it (the program's drive C: is its current directory), the licence and a
# README for Windows users, the texts with CR LF line ends.
install(TARGETS mnk RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/данные.txt DESTINATION .)

function(mnk_windows_text source name)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/windows-package/${name} "${text}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows-package/${name} DESTINATION .)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${source})
endfunction()
mnk_windows_text(LICENSE LICENSE.txt)
mnk_windows_text(packaging/windows/README.txt README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mnk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mnk-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
