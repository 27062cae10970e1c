# The terminal view reads the terminal's capabilities from its terminfo
# entry through ncurses' low-level library, libtinfo (Debian:
# libncurses-dev). Defines the imported target vorla::tinfo.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VORLA_TINFO QUIET IMPORTED_TARGET tinfo)
endif()
add_library(vorla_tinfo INTERFACE)
if(TARGET PkgConfig::VORLA_TINFO)
  target_link_libraries(vorla_tinfo INTERFACE PkgConfig::VORLA_TINFO)
else()
  find_library(VORLA_TINFO_LIBRARY NAMES tinfo ncurses)
  find_path(VORLA_TERM_INCLUDE_DIR term.h)
  if(NOT VORLA_TINFO_LIBRARY OR NOT VORLA_TERM_INCLUDE_DIR)
    message(FATAL_ERROR "libtinfo and term.h are needed for the terminal view "
                        "(Debian: apt-get install libncurses-dev)")
  endif()
  target_link_libraries(vorla_tinfo INTERFACE ${VORLA_TINFO_LIBRARY})
  target_include_directories(vorla_tinfo INTERFACE ${VORLA_TERM_INCLUDE_DIR})
endif()
add_library(vorla::tinfo ALIAS vorla_tinfo)
