# Installing vorla and building its Debian package.
#
#   cmake --install <build> --prefix /usr/local   installs the program
#   cpack --config <build>/CPackConfig.cmake      builds vorla_<version>_<arch>.deb
#
# Both put the same files in place: bin/vorla, the man page
# share/man/man1/vorla.1.gz, share/doc/vorla/changelog.gz and, when the DOS
# build is part of the tree, share/doc/vorla/VORLA.COM for users to copy to
# their DOS machines.
include(GNUInstallDirs)

install(TARGETS vorla RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# vorla_install_gzipped(SOURCE DESTINATION): installs SOURCE compressed as
# Debian installs man pages and changelogs, with gzip -9n (-n keeps the name
# and time stamp out, so that the same text gives the same bytes); plain
# where there is no gzip.
find_program(VORLA_GZIP gzip)
function(vorla_install_gzipped source destination)
  if(NOT VORLA_GZIP)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/docs/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND ${VORLA_GZIP} -9nc ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(vorla_gzip_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

vorla_install_gzipped(${PROJECT_SOURCE_DIR}/docs/vorla.1 ${CMAKE_INSTALL_MANDIR}/man1)

set(VORLA_PACKAGE_MAINTAINER "VORLA developers <vorla@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

# Every Debian package carries a changelog in its documentation folder; this
# one names the version being built (SOURCE_DATE_EPOCH fixes its date).
# It is written only when its text changes, so that a new configure run does
# not rebuild the package's files.
string(TIMESTAMP VORLA_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/docs/changelog
     CONTENT "vorla (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${VORLA_PACKAGE_MAINTAINER}  ${VORLA_CHANGELOG_DATE}
")
vorla_install_gzipped(${PROJECT_BINARY_DIR}/docs/changelog ${CMAKE_INSTALL_DOCDIR})

# The licence, as Debian's copyright file, once the project has one.
foreach(licence LICENSE COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
    install(FILES ${PROJECT_SOURCE_DIR}/${licence} DESTINATION ${CMAKE_INSTALL_DOCDIR}
            RENAME copyright)
    break()
  endif()
endforeach()

# The DOS build's VORLA.COM, when this tree builds it (the DOS build leaves it
# out where the compiler cannot target 16-bit real mode). Its path is
# VORLA_COM_FILE, as a variable or as a property of the vorla_com target,
# where the DOS build hands it on, else where the DOS build writes it.
if(TARGET vorla_com)
  if(NOT VORLA_COM_FILE)
    get_target_property(VORLA_COM_FILE vorla_com VORLA_COM_FILE)
  endif()
  if(NOT VORLA_COM_FILE)
    set(VORLA_COM_FILE ${PROJECT_BINARY_DIR}/src/platform/dos/VORLA.COM)
  endif()
  install(FILES ${VORLA_COM_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package.
# Values reach CPackConfig.cmake as they stand, backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorla)
set(CPACK_PACKAGE_VENDOR "VORLA developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORLA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "drop repeated lines from the DOS route file \\ZUL\\SYSTEM\\HROUTE.SYS")
# The extended description, below the summary that CPack puts first; CPack
# indents its lines and marks the empty line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vorla copies the route file of a DOS machine to HROUTE.NEW line by line,
drops every line equal to the one kept before it, shows the count of
dropped lines on the screen and puts the new file in the route file's
place. It runs the DOS program on an emulated PC whose drives are Linux
directories, so it works on a copied tree or on a mounted DOS disk.")
if(TARGET vorla_com)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "

The DOS build, VORLA.COM, is included for copying to DOS machines; it
needs MS-DOS 2.10 or later and a 386 processor.")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORLA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies: dpkg-shlibdeps (from dpkg-dev) reads them off the binary;
# without it, name the libraries a C++ program built here links against.
find_program(VORLA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORLA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
