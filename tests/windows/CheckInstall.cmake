# Installs a Windows build into a fresh folder and makes its zip package:
# bin/display.dll, lib/display.lib, lib/libdisplay.dll.a, include/display/
# and the fonts in res/, nothing of the Linux-only headers.
#   cmake -DBUILD=<build folder> -DOUT=<scratch folder> -DARCH=i686|x86_64 -P CheckInstall.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/prefix RESULT_VARIABLE rc
  OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected bin/display.dll lib/display.lib lib/libdisplay.dll.a include/display/IDisplay.h
  include/display/ImageBuffer.h include/display/Types.h include/display/Log.h
  res/GBK12.bmp res/GBK16.bmp res/GBK12Y.bmp res/GBK16Y.bmp)
foreach(file ${expected})
  if(NOT EXISTS ${OUT}/prefix/${file})
    message(FATAL_ERROR "the installed tree has no ${file}")
  endif()
endforeach()
foreach(file include/display/HostWindow.h include/display/HostWindowSdl.h include/display/ImageFile.h)
  if(EXISTS ${OUT}/prefix/${file})
    message(FATAL_ERROR "the installed tree has the Linux-only ${file}")
  endif()
endforeach()
execute_process(COMMAND cpack -G ZIP -B ${OUT}/package WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE rc OUTPUT_QUIET)
file(GLOB zips ${OUT}/package/*.zip)
if(NOT rc EQUAL 0 OR NOT zips MATCHES "windows-${ARCH}\\.zip")
  message(FATAL_ERROR "cpack made no zip for ${ARCH}: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing)
foreach(file bin/display.dll lib/display.lib res/GBK16Y.bmp include/display/IDisplay.h)
  if(NOT listing MATCHES "${file}")
    message(FATAL_ERROR "the zip holds no ${file}")
  endif()
endforeach()
message(STATUS "installed and packed: ${zips}")
