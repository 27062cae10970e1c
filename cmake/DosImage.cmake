# The DOS build: the compile and link options of a 16-bit real-mode image,
# the check that the compiler can make one, and the rule that turns the
# linked program into the bytes DOS loads.
#
#   VORLA_DOS_BACKEND=AUTO  builds the DOS program where the compiler can, and
#                           says why not where it cannot (the default)
#   VORLA_DOS_BACKEND=ON    the same, but configuring fails where it cannot
#   VORLA_DOS_BACKEND=OFF   leaves the DOS program out
#
# After inclusion VORLA_DOS_BUILT tells whether the DOS program is built.
#
# The image takes none of the host's options: not CMAKE_CXX_FLAGS (CXXFLAGS,
# CPPFLAGS), not CMAKE_EXE_LINKER_FLAGS (LDFLAGS), not the directory options
# of the project (sanitizers). A packager's hardening (stack protector,
# fortified C library, control-flow protection, relro) means nothing in real
# mode, and most of it cannot even be compiled for it.

set(VORLA_DOS_BACKEND AUTO CACHE STRING "Build the DOS program: AUTO, ON or OFF")
set_property(CACHE VORLA_DOS_BACKEND PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${VORLA_DOS_BACKEND}" vorla_dos_backend)
if(NOT vorla_dos_backend MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "VORLA_DOS_BACKEND is '${VORLA_DOS_BACKEND}'; it takes AUTO, ON or OFF")
endif()

# The options live in the cache so that the image rule works from any
# directory (the DOSBox suite builds its test programs with it too).
set(VORLA_DOS_SYSTEM_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/tools/freestanding/include
    CACHE INTERNAL "")
set(VORLA_DOS_LINKER_SCRIPT_DIR ${PROJECT_SOURCE_DIR}/src/platform/dos CACHE INTERNAL "")

# Small code leaves room for the string space: every byte of code is a byte
# less for text values. Code generation happens again at the link (-flto),
# so the link takes the same options.
set(VORLA_DOS_CODE_OPTIONS
    -m16 -march=i386 -Os -flto -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-stack-protector -mpreferred-stack-boundary=2 -mregparm=3 -freg-struct-return -fomit-frame-pointer -ffunction-sections
    -fdata-sections CACHE INTERNAL "")
set(VORLA_DOS_CXX_OPTIONS -std=c++20 ${VORLA_DOS_CODE_OPTIONS} -Wall -Wextra CACHE INTERNAL "")
set(VORLA_DOS_ASM_OPTIONS -m32 -Wall CACHE INTERNAL "")
set(VORLA_DOS_LINK_OPTIONS
    ${VORLA_DOS_CODE_OPTIONS} -nostdlib -static -no-pie -Wl,--gc-sections
    -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments CACHE INTERNAL "")

# vorla_dos_probe(<result variable> <reason variable>): compiles and links a
# small program with exactly the options above, the way the image is built.
# The reason is the first error line of the compiler or the linker.
function(vorla_dos_probe result reason)
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/VorlaDosProbe)
  file(MAKE_DIRECTORY ${dir})
  # What the DOS backend needs of the compiler: 16-bit code, the
  # freestanding headers and flag outputs of inline assembly.
  file(WRITE ${dir}/probe.cpp [=[
#include <cstdint>
#include <type_traits>
static_assert(sizeof(void*) == 4);
extern "C" int Probe(std::uint16_t x) {
  bool carry;
  asm volatile("addw %w1, %w1" : "=@ccc"(carry) : "r"(x));
  return carry;
}
extern "C" [[noreturn]] void _start() {
  Probe(1);
  for (;;) {
  }
}
]=])
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${VORLA_DOS_CXX_OPTIONS} -isystem ${VORLA_DOS_SYSTEM_INCLUDE_DIR}
            -c probe.cpp -o probe.o
    WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} ${VORLA_DOS_LINK_OPTIONS} probe.o -o probe.elf
      WORKING_DIRECTORY ${dir}
      RESULT_VARIABLE status
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
  endif()
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
    set(${reason} "" PARENT_SCOPE)
    return()
  endif()
  # The first line that names an error, else the first line at all.
  string(REGEX MATCH "[^\n]*([Ee]rror|cannot|unrecognized|not supported)[^\n]*" line "${output}")
  if(NOT line)
    string(REGEX MATCH "[^\n]+" line "${output}")
  endif()
  if(NOT line)
    set(line "the compiler failed with ${status} and said nothing")
  endif()
  string(STRIP "${line}" line)
  set(${result} FALSE PARENT_SCOPE)
  set(${reason} "${line}" PARENT_SCOPE)
endfunction()

set(VORLA_DOS_BUILT FALSE)
if(vorla_dos_backend STREQUAL "OFF")
  message(STATUS "The DOS program is not built: VORLA_DOS_BACKEND is OFF")
  return()
endif()

# The probe runs again when the compiler or the options change.
string(SHA1 vorla_dos_probe_key
       "${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION};${VORLA_DOS_CXX_OPTIONS};${VORLA_DOS_LINK_OPTIONS}")
if(NOT VORLA_DOS_PROBE_KEY STREQUAL vorla_dos_probe_key)
  vorla_dos_probe(vorla_dos_probe_ok vorla_dos_probe_reason)
  set(VORLA_DOS_PROBE_OK ${vorla_dos_probe_ok} CACHE INTERNAL "")
  set(VORLA_DOS_PROBE_REASON "${vorla_dos_probe_reason}" CACHE INTERNAL "")
  set(VORLA_DOS_PROBE_KEY ${vorla_dos_probe_key} CACHE INTERNAL "")
endif()

if(NOT VORLA_DOS_PROBE_OK)
  set(vorla_dos_why "${CMAKE_CXX_COMPILER} cannot build for 16-bit real mode: ${VORLA_DOS_PROBE_REASON}")
  if(vorla_dos_backend STREQUAL "ON")
    message(FATAL_ERROR "VORLA_DOS_BACKEND is ON, but ${vorla_dos_why}")
  endif()
  message(WARNING "The DOS program is not built: ${vorla_dos_why}\n"
                  "(VORLA_DOS_BACKEND=OFF leaves it out without this warning, "
                  "VORLA_DOS_BACKEND=ON makes it an error)")
  return()
endif()
set(VORLA_DOS_BUILT TRUE)
message(STATUS "The DOS program is built with ${CMAKE_CXX_COMPILER}")

# vorla_dos_directory(): makes the calling folder one for DOS images alone.
# The host's options reach targets through the folder's variables, which no
# target property can take back, so a folder that builds images clears them.
# The assembler, like any language, is enabled folder by folder.
macro(vorla_dos_directory)
  enable_language(ASM)
  foreach(vorla_lang CXX ASM)
    set(CMAKE_${vorla_lang}_FLAGS "")
    foreach(vorla_config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${CMAKE_CONFIGURATION_TYPES}
                         ${CMAKE_BUILD_TYPE})
      string(TOUPPER "${vorla_config}" vorla_config)
      set(CMAKE_${vorla_lang}_FLAGS_${vorla_config} "")
    endforeach()
  endforeach()
  set(CMAKE_EXE_LINKER_FLAGS "")
  foreach(vorla_config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${CMAKE_CONFIGURATION_TYPES}
                       ${CMAKE_BUILD_TYPE})
    string(TOUPPER "${vorla_config}" vorla_config)
    set(CMAKE_EXE_LINKER_FLAGS_${vorla_config} "")
  endforeach()
  set_property(DIRECTORY PROPERTY COMPILE_DEFINITIONS "")
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
  set_property(DIRECTORY PROPERTY LINK_OPTIONS "")
  set_property(DIRECTORY PROPERTY INCLUDE_DIRECTORIES "")
  set_property(DIRECTORY PROPERTY VORLA_DOS_DIRECTORY TRUE)
endmacro()

# vorla_add_dos_image(<target> <output> LAYOUT <COM|EXE> SOURCES <source>...):
# the DOS program <output> from C++ and assembly sources, linked by the
# layout's linker script and stripped to the bytes DOS loads.
function(vorla_add_dos_image name output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "LAYOUT" "SOURCES")
  get_property(dos_only DIRECTORY PROPERTY VORLA_DOS_DIRECTORY)
  if(NOT dos_only)
    message(FATAL_ERROR "${name}: call vorla_dos_directory() in this folder first")
  endif()
  string(TOLOWER "${arg_LAYOUT}" layout)
  set(script ${VORLA_DOS_LINKER_SCRIPT_DIR}/${layout}.ld)
  if(NOT EXISTS ${script})
    message(FATAL_ERROR "${name}: no linker script for the layout '${arg_LAYOUT}'")
  endif()

  set(layout_options)
  if(layout STREQUAL "exe")
    # The code and the data segment both start at offset 0 of their own
    # segment: their addresses overlap by design (exe.ld checks its sizes).
    set(layout_options -Wl,--no-check-sections)
  endif()

  add_executable(${name} ${arg_SOURCES})
  set_target_properties(
    ${name}
    PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/src
               COMPILE_OPTIONS
               "$<$<COMPILE_LANGUAGE:CXX>:${VORLA_DOS_CXX_OPTIONS}>;$<$<COMPILE_LANGUAGE:ASM>:${VORLA_DOS_ASM_OPTIONS}>"
               LINK_OPTIONS
               "${VORLA_DOS_LINK_OPTIONS};${layout_options};-T;${script};-Wl,-Map=${name}.map"
               LINK_DEPENDS ${script}
               LINKER_LANGUAGE CXX
               INTERPROCEDURAL_OPTIMIZATION OFF
               POSITION_INDEPENDENT_CODE OFF
               SUFFIX .elf)
  target_include_directories(${name} SYSTEM PRIVATE ${VORLA_DOS_SYSTEM_INCLUDE_DIR})
  # The routines the compiler calls behind the code's back must exist as
  # plain code when the link-time code generation makes those calls.
  foreach(source ${arg_SOURCES})
    if(source MATCHES "/platform/dos/runtime\\.cpp$")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -fno-lto)
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${output}
    DEPENDS ${name}
    COMMENT "Making ${output}"
    VERBATIM)
endfunction()
