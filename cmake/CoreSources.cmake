# The program's own code, listed by layer: each layer includes only the
# layers before it (tests/lint checks that). textfile and console stand side
# by side, neither including the other. The host build, the DOS image, the
# fuzz targets and the freestanding check all take their lists from here.
#
#   VORLA_CORE_SOURCES         every layer, without a block-copy variant
#   VORLA_BLOCK_COPY_PORTABLE  the block copy and compare at exact lengths
#                              (any target)
#   VORLA_BLOCK_COPY_I386      the same by the x86 string instructions, four
#                              bytes a repetition (the DOS image uses it)
#   VORLA_BLOCK_COPY_SSE2      the same over 64-byte blocks, for an x86
#                              host with 16-byte vector instructions
#   VORLA_BLOCK_COPY_HOST      the variant for the machine CMake builds for
#   VORLA_CORE_HOST_SOURCES    the core as the host program builds it
#   VORLA_CORE_DOS_SOURCES     the core as the DOS image builds it
#
# A new source file of the core goes into its layer's list below.
get_filename_component(vorla_core_dir "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)

set(VORLA_CORE_LAYERS runtime textfile console frame pass)

set(VORLA_CORE_RUNTIME_SOURCES
    error_trap.cpp
    fatal_report.cpp
    processor_faults.cpp
    string_space.cpp)
set(VORLA_CORE_TEXTFILE_SOURCES
    byte_reader.cpp
    channels.cpp
    closing.cpp
    critical_error.cpp
    delete_files.cpp
    dos_errors.cpp
    full_path.cpp
    line_reader.cpp
    line_writer.cpp
    open_file.cpp
    rename_file.cpp)
set(VORLA_CORE_CONSOLE_SOURCES
    first_use.cpp
    number_text.cpp
    print.cpp
    screen.cpp
    start_console.cpp)
set(VORLA_CORE_FRAME_SOURCES
    frame_state.cpp
    program_end.cpp
    start_up.cpp)
set(VORLA_CORE_PASS_SOURCES
    pass.cpp
    run_program.cpp)

set(VORLA_CORE_SOURCES)
foreach(layer IN LISTS VORLA_CORE_LAYERS)
  string(TOUPPER ${layer} upper)
  list(TRANSFORM VORLA_CORE_${upper}_SOURCES PREPEND "${vorla_core_dir}/${layer}/")
  list(APPEND VORLA_CORE_SOURCES ${VORLA_CORE_${upper}_SOURCES})
endforeach()

set(VORLA_BLOCK_COPY_PORTABLE ${vorla_core_dir}/runtime/block_copy_portable.cpp)
set(VORLA_BLOCK_COPY_SSE2 ${vorla_core_dir}/runtime/block_copy_sse2.cpp)
set(VORLA_BLOCK_COPY_I386 ${vorla_core_dir}/runtime/block_copy_i386.cpp)
# Every x86-64 processor has SSE2; other hosts take the portable copy.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VORLA_BLOCK_COPY_HOST ${VORLA_BLOCK_COPY_SSE2})
else()
  set(VORLA_BLOCK_COPY_HOST ${VORLA_BLOCK_COPY_PORTABLE})
endif()

set(VORLA_CORE_HOST_SOURCES ${VORLA_CORE_SOURCES} ${VORLA_BLOCK_COPY_HOST})
set(VORLA_CORE_DOS_SOURCES ${VORLA_CORE_SOURCES} ${VORLA_BLOCK_COPY_I386})
