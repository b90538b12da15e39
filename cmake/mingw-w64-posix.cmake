# Cross-compiles for Windows with mingw-w64 (posix threads, which GoogleTest
# needs); the test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(QUORVANE_WINE NAMES wine64 wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
if(NOT QUORVANE_WINDOWS_DEPS)
  # The platform layer alone: a static runtime, so its test programs run under
  # Wine without copying DLLs. With Qt, whose DLLs use the shared runtime, the
  # tool uses it too and ships its DLLs.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# The whole tool's Windows build finds Qt, zlib and libzip in the prefix that
# scripts/windows-deps makes ready.
if(QUORVANE_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${QUORVANE_WINDOWS_DEPS})
  # moc, rcc and uic are the host's, from its Qt of the same version
  # (QT_HOST_PATH). Qt looks for the host's CMake packages in
  # QT_HOST_PATH/lib/cmake; Debian keeps them in its multiarch folder, so the
  # folder that holds Qt6HostInfo is found here.
  if(QT_HOST_PATH AND NOT QT_HOST_PATH_CMAKE_DIR)
    file(GLOB _quorvane_host_info
      "${QT_HOST_PATH}/lib/cmake/Qt6HostInfo/Qt6HostInfoConfig.cmake"
      "${QT_HOST_PATH}/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-*/cmake/Qt6HostInfo/Qt6HostInfoConfig.cmake")
    if(_quorvane_host_info)
      list(GET _quorvane_host_info 0 _quorvane_host_info)
      cmake_path(GET _quorvane_host_info PARENT_PATH _quorvane_host_info)
      cmake_path(GET _quorvane_host_info PARENT_PATH _quorvane_host_info)
      set(QT_HOST_PATH_CMAKE_DIR "${_quorvane_host_info}" CACHE PATH "The host Qt's CMake packages")
    endif()
  endif()
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_DEPS)
