# The recorder as a drop-in display.dll (trace/ with this folder's Win32
# parts), in the build's trace/ folder: the shipped DLL's exports (from the
# same exports.table) and the two recording calls. Installed in the host's
# folder as display.dll, with the real module beside it as display_real.dll.
# It imports only KERNEL32.dll and the C run-time: it loads the real module
# with LoadLibrary, so it never imports d3d8.dll.
set(DISPLAY_TRACE_SOURCES
  ${CMAKE_SOURCE_DIR}/trace/Recorder.cpp ${CMAKE_SOURCE_DIR}/trace/TraceDisplay.cpp
  ${CMAKE_SOURCE_DIR}/trace/TraceExports.cpp ${CMAKE_SOURCE_DIR}/trace/TraceWriter.cpp
  ${CMAKE_SOURCE_DIR}/trace/FrameHash.cpp ${CMAKE_SOURCE_DIR}/platform/window/FrameSums.cpp
  ${CMAKE_SOURCE_DIR}/trace/ModuleExports.cpp
  ${CMAKE_SOURCE_DIR}/trace/StoredZstd.cpp
  ${DISPLAY_WIN32_DIR}/trace/RealModule.cpp ${DISPLAY_WIN32_DIR}/trace/TraceDllMain.cpp
  ${DISPLAY_WIN32_DIR}/MsvcMembers.cpp)
add_library(display_trace_objects OBJECT ${DISPLAY_TRACE_SOURCES})
target_include_directories(display_trace_objects PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}
  # The trace writer's zstd calls, answered by stored frames (zstd/zstd.h).
  ${DISPLAY_WIN32_DIR}/zstd)
target_compile_definitions(display_trace_objects PRIVATE DISPLAY_BUILDING=1 WIN32_LEAN_AND_MEAN NOMINMAX)

set(DISPLAY_TRACE_EXPORTS DisplayTraceBegin DisplayTraceEnd)
# display_trace_dll(<target> <folder> [EXTRA names...]): the recorder as
# <folder>/display.dll, exporting exports.table's names, the recording calls
# and EXTRA.
function(display_trace_dll target folder)
  cmake_parse_arguments(DLL "" "" "EXTRA" ${ARGN})
  display_windows_def(${folder}/display-trace.def EXTRA ${DISPLAY_TRACE_EXPORTS} ${DLL_EXTRA})
  add_library(${target} SHARED $<TARGET_OBJECTS:display_trace_objects> ${folder}/display-trace.def)
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME display PREFIX "" IMPORT_PREFIX lib
    IMPORT_SUFFIX .dll.a RUNTIME_OUTPUT_DIRECTORY ${folder} ARCHIVE_OUTPUT_DIRECTORY ${folder})
endfunction()

display_trace_dll(display_trace ${CMAKE_BINARY_DIR}/trace)
install(FILES $<TARGET_FILE:display_trace> DESTINATION ${CMAKE_INSTALL_BINDIR}/trace)
install(FILES ${CMAKE_SOURCE_DIR}/include/display/Trace.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/display)
