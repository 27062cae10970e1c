# Read by ctest in the build folder: the package test builds the Debian
# package anew, minutes of work, so it runs only when asked for:
#   VORLA_PACKAGE_TEST=1 ctest -L package
if(NOT "$ENV{VORLA_PACKAGE_TEST}")
  list(APPEND CTEST_CUSTOM_TESTS_IGNORE debian_package)
endif()
