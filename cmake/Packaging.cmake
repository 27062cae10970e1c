# SPDX-License-Identifier: MIT
# Installing vorla, as packagers and users install it:
#
#   cmake --install <build> --prefix /usr/local
#
# puts bin/vorla, the manual page share/man/man1/vorla.1, the licence in
# share/doc/vorla/ and, when the DOS build is part of the tree,
# share/vorla/VORLA.EXE for users to copy to their DOS machines. DESTDIR
# stages the same files elsewhere. The Debian package (debian/, built with
# dpkg-buildpackage) installs them through this same step.
include(GNUInstallDirs)

install(TARGETS vorla RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vorla.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The DOS build's VORLA.EXE, when this tree builds it (the DOS build leaves it
# out where the compiler cannot target 16-bit real mode). It is data for this
# system, not documentation: it goes where minimal systems that leave out
# /usr/share/doc still install it. Its path is VORLA_EXE_FILE, as a variable
# or as a property of the vorla_exe target, where the DOS build hands it on,
# else where the DOS build writes it.
if(TARGET vorla_exe)
  if(NOT VORLA_EXE_FILE)
    get_target_property(VORLA_EXE_FILE vorla_exe VORLA_EXE_FILE)
  endif()
  if(NOT VORLA_EXE_FILE)
    set(VORLA_EXE_FILE ${PROJECT_BINARY_DIR}/src/platform/dos/VORLA.EXE)
  endif()
  install(FILES ${VORLA_EXE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorla)
endif()
