# Installation beyond the programs: their manual pages, the documentation
# (README, copyright, changelog, examples), the bash completion of vx-util,
# and the Debian package that CPack builds from the same install rules
# (cpack -G DEB).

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

# The documentation directory, as Debian lays it out: the copyright in the
# machine-readable format, the changelog compressed (changelog.gz), the
# README, and examples/: the nightly cron script with its systemd service
# and timer, and the unit that runs the newsreader server. The script goes in as a plain file; it is copied to its place
# and made executable there.
set(VX_DOC_DIR share/doc/veltrix)
set(VX_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
if(VX_GZIP)
  set(VX_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${VX_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${VX_GZIP} -9 -n -c ${VX_PACKAGING}/changelog > ${VX_CHANGELOG}
    DEPENDS ${VX_PACKAGING}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
else()
  set(VX_CHANGELOG ${VX_PACKAGING}/changelog)
endif()
add_custom_target(vx-changelog ALL DEPENDS ${VX_CHANGELOG})
install(FILES ${VX_PACKAGING}/copyright ${VX_CHANGELOG} ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION ${VX_DOC_DIR})
install(FILES ${VX_PACKAGING}/examples/veltrix-nightly ${VX_PACKAGING}/examples/veltrix-nightly.service
  ${VX_PACKAGING}/examples/veltrix-nightly.timer ${VX_PACKAGING}/examples/veltrix-serve.service
  DESTINATION ${VX_DOC_DIR}/examples)

# The completion of vx-util where bash-completion looks for it by the
# command's name (share/bash-completion/completions under the prefix).
install(FILES ${VX_PACKAGING}/bash-completion/vx-util DESTINATION share/bash-completion/completions)

# The Debian package.
set(CPACK_PACKAGE_NAME veltrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Veltrix team")
set(CPACK_PACKAGE_CONTACT "The Veltrix team <team@veltrix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sysop's full-screen tool for a dial-up bulletin-board host's message base")
set(CPACK_PACKAGE_DESCRIPTION
  "Veltrix is the sysop's toolset for the DOS-era data files of a dial-up\n\
bulletin-board host, working beside the running board under the same file\n\
sharing locks.\n\
.\n\
vx is an 80x25 colour text-mode utility: it reads and writes the message\n\
areas, keeps each user's last-read pointer, and shows the message control\n\
files, the user file and the file library record by record.\n\
.\n\
vx-util works on the same message base from scripts and cron jobs: it lists\n\
the areas and their messages, reads and exports them (mbox), checks the\n\
host's files against each other, posts new messages and purges old ones,\n\
and serves the areas to newsreaders (NNTP). A nightly cron script and\n\
systemd timer, and a unit for the news server, are among the examples.\n\
.\n\
vx-mkhost writes a complete demo host tree to try both on.")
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
