# Installation beyond the two programs: their manual pages, and the Debian
# package that CPack builds from the same install rules (cpack -G DEB).

# Manual pages go in gzip-compressed, as Debian's man pages are; without gzip
# the plain source pages are installed.
set(VX_MAN_PAGES vx.1 vx-mkhost.1 vx-util.1)
find_program(VX_GZIP gzip)
set(VX_MAN_FILES)
foreach(page ${VX_MAN_PAGES})
  set(src ${CMAKE_SOURCE_DIR}/docs/${page})
  if(VX_GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${VX_GZIP} -9 -n -c ${src} > ${out}
      DEPENDS ${src}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    list(APPEND VX_MAN_FILES ${out})
  else()
    list(APPEND VX_MAN_FILES ${src})
  endif()
endforeach()
add_custom_target(vx-man ALL DEPENDS ${VX_MAN_FILES})
install(FILES ${VX_MAN_FILES} DESTINATION share/man/man1)

# The Debian package.
set(CPACK_PACKAGE_NAME veltrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Veltrix team")
set(CPACK_PACKAGE_CONTACT "The Veltrix team <team@veltrix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sysop's full-screen tool for a dial-up bulletin-board host's message base")
set(CPACK_PACKAGE_DESCRIPTION
  "Veltrix (vx) is an 80x25 colour text-mode utility for the operator of a\n\
dial-up bulletin-board host. It works directly on the host's DOS-era data\n\
files beside the running board: it reads and writes message areas, keeps\n\
each user's last-read pointer, and shows the user file and the file library\n\
record by record. vx-util reads the same message base from scripts (areas,\n\
list, read, export to mbox). vx-mkhost writes a complete demo host tree to\n\
try it on.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY veltrix)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Veltrix team <team@veltrix.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs link the wide-character curses library and the C++ runtime.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtinfo6, libstdc++6, libgcc-s1, libc6")
# ne is the default message editor (VX_EDITOR names another).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ne")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "less, lpr")
include(CPack)
