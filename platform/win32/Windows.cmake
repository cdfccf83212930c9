# The module as a Windows DLL over the system's Direct3D 8, cross-built with
# mingw-w64 (cmake/toolchain-mingw-*.cmake). Included by the top-level
# CMakeLists.txt in place of the Linux build: our software device, host
# windows, SDL2 and image-file libraries are not built here.
#   DISPLAY_FONT_DIR  the folder holding the built fonts (GBK12.bmp, ...), from a
#                     Linux build of display-fontc (build/res); installed as res/
set(DISPLAY_FONT_DIR "" CACHE PATH "Built font files to ship in res/ (a Linux build's res folder)")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DISPLAY_WIN_ARCH x86_64)
else()
  set(DISPLAY_WIN_ARCH i686)
endif()
set(DISPLAY_WIN32_DIR ${CMAKE_SOURCE_DIR}/platform/win32)

file(GLOB DISPLAY_MODULE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/display/*.cpp
  ${CMAKE_SOURCE_DIR}/device/*.cpp
  ${CMAKE_SOURCE_DIR}/image/*.cpp
  ${CMAKE_SOURCE_DIR}/texture/*.cpp
  ${CMAKE_SOURCE_DIR}/text/*.cpp)
file(GLOB DISPLAY_PLATFORM_SOURCES CONFIGURE_DEPENDS ${DISPLAY_WIN32_DIR}/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/os/win32/*.cpp ${CMAKE_SOURCE_DIR}/platform/D3DXMath.cpp)

add_library(display_module OBJECT ${DISPLAY_MODULE_SOURCES} ${DISPLAY_PLATFORM_SOURCES})
target_include_directories(display_module PUBLIC
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
target_compile_definitions(display_module PUBLIC DISPLAY_BUILDING=1 WIN32_LEAN_AND_MEAN NOMINMAX)

# Direct3DCreate8 from d3d8.dll: the toolchain's import library where it has
# one (i686), otherwise one made from our .def.
if(EXISTS ${CMAKE_FIND_ROOT_PATH}/lib/libd3d8.a)
  set(DISPLAY_D3D8_LIB d3d8)
else()
  set(DISPLAY_D3D8_LIB ${CMAKE_BINARY_DIR}/libd3d8.a)
  add_custom_command(OUTPUT ${DISPLAY_D3D8_LIB}
    COMMAND ${CMAKE_DLLTOOL} -d ${DISPLAY_WIN32_DIR}/d3d8.def -l ${DISPLAY_D3D8_LIB}
    DEPENDS ${DISPLAY_WIN32_DIR}/d3d8.def
    COMMENT "Import library for d3d8.dll" VERBATIM)
  add_custom_target(display_d3d8_import DEPENDS ${DISPLAY_D3D8_LIB})
endif()

# display_windows_def(OUTPUT <file> [IMPORT] [EXTRA names...]): the exports of
# platform/win32/exports.table as a .def file for this architecture. IMPORT
# writes the names only (for an import library, which needs no targets).
function(display_windows_def output)
  cmake_parse_arguments(DEF "IMPORT" "" "EXTRA" ${ARGN})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${DISPLAY_WIN32_DIR}/exports.table -DARCH=${DISPLAY_WIN_ARCH}
            -DLIBRARY=display.dll -DOUTPUT=${output} -DIMPORT=${DEF_IMPORT} "-DEXTRA=${DEF_EXTRA}"
            -P ${DISPLAY_WIN32_DIR}/MakeDef.cmake
    DEPENDS ${DISPLAY_WIN32_DIR}/exports.table ${DISPLAY_WIN32_DIR}/MakeDef.cmake
    VERBATIM)
endfunction()

# display_windows_dll(<target> <def> [sources...]): display.dll from the
# module's objects, exporting what the .def lists and importing only d3d8.dll,
# KERNEL32.dll and the C run-time.
function(display_windows_dll target def)
  add_library(${target} SHARED $<TARGET_OBJECTS:display_module> ${def} ${ARGN})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PRIVATE ${DISPLAY_D3D8_LIB})
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME display PREFIX "" IMPORT_PREFIX lib
    IMPORT_SUFFIX .dll.a)
  if(TARGET display_d3d8_import)
    add_dependencies(${target} display_d3d8_import)
  endif()
endfunction()

display_windows_def(${CMAKE_BINARY_DIR}/display.def)
display_windows_dll(display ${CMAKE_BINARY_DIR}/display.def)
set_target_properties(display PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# display.lib for MSVC linkers, from the same table. llvm-dlltool names C++
# members as MSVC's linker looks for them (no underscore before '?' on i686).
find_program(DISPLAY_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(DISPLAY_WIN_ARCH STREQUAL "x86_64")
  set(DISPLAY_DLLTOOL_MACHINE i386:x86-64)
else()
  set(DISPLAY_DLLTOOL_MACHINE i386)
endif()
display_windows_def(${CMAKE_BINARY_DIR}/display-import.def IMPORT)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/display.lib
  COMMAND ${DISPLAY_LLVM_DLLTOOL} -m ${DISPLAY_DLLTOOL_MACHINE} -D display.dll
          -d ${CMAKE_BINARY_DIR}/display-import.def -l ${CMAKE_BINARY_DIR}/display.lib
  DEPENDS ${CMAKE_BINARY_DIR}/display-import.def
  COMMENT "Import library display.lib" VERBATIM)
add_custom_target(display_lib ALL DEPENDS ${CMAKE_BINARY_DIR}/display.lib)

# The fonts, from a Linux build of the font compiler.
set(DISPLAY_FONT_NAMES GBK12 GBK16 GBK12Y GBK16Y)
set(DISPLAY_FONT_FILES)
if(DISPLAY_FONT_DIR)
  foreach(name ${DISPLAY_FONT_NAMES})
    if(NOT EXISTS ${DISPLAY_FONT_DIR}/${name}.bmp)
      message(FATAL_ERROR "DISPLAY_FONT_DIR: ${DISPLAY_FONT_DIR}/${name}.bmp not found")
    endif()
    list(APPEND DISPLAY_FONT_FILES ${DISPLAY_FONT_DIR}/${name}.bmp)
  endforeach()
  file(COPY ${DISPLAY_FONT_FILES} DESTINATION ${CMAKE_BINARY_DIR}/res)
endif()

# The demo host, display-demo.exe: loads display.dll with LoadLibrary and
# draws the demo's scene in a window of its own.
add_executable(display-demo ${CMAKE_SOURCE_DIR}/tools/demo/windows/DemoMain.cpp
  ${CMAKE_SOURCE_DIR}/tools/demo/SpriteScene.cpp ${CMAKE_SOURCE_DIR}/tools/demo/TextScene.cpp
  ${CMAKE_SOURCE_DIR}/tools/demo/PrimitiveScene.cpp ${CMAKE_SOURCE_DIR}/tools/demo/DemoFrame.cpp)
target_include_directories(display-demo PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tools/demo)
target_link_options(display-demo PRIVATE -static-libgcc -static-libstdc++)
set_target_properties(display-demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(display-demo display)

# The recorder as a drop-in display.dll (build/trace/display.dll).
include(${DISPLAY_WIN32_DIR}/trace/TraceDll.cmake)

if(DISPLAY_TESTS)
  enable_testing()
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()

# ---- Installation and packages: bin/display.dll, lib/display.lib,
# lib/libdisplay.dll.a, include/display/, res/ with the fonts.
install(TARGETS display RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/display.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/display/IDisplay.h ${CMAKE_SOURCE_DIR}/include/display/ImageBuffer.h
  ${CMAKE_SOURCE_DIR}/include/display/Log.h ${CMAKE_SOURCE_DIR}/include/display/Types.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/display)
if(DISPLAY_FONT_FILES)
  install(FILES ${DISPLAY_FONT_FILES} DESTINATION res)
endif()
if(TARGET display-demo)
  install(TARGETS display-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME display)
set(CPACK_SYSTEM_NAME windows-${DISPLAY_WIN_ARCH})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME display-${PROJECT_VERSION}-windows-${DISPLAY_WIN_ARCH})
include(CPack)
