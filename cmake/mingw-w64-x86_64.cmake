# Cross-compiling for 64-bit Windows with Debian's mingw-w64.
# The posix thread model gives std::thread and std::mutex; wxWidgets for MSW
# (tools/build-wx-msw.sh) is built with the same compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw sysroot and from the Windows
# builds of our dependencies, never from the Linux host. Those builds live in
# the tools' cache (tools/build-wx-msw.sh, tools/test-windows.sh):
# ${PELIDROME_CACHE:-$HOME/.cache/pelidrome}; PELIDROME_MINGW_ROOTS adds more.
if(DEFINED ENV{PELIDROME_CACHE} AND NOT "$ENV{PELIDROME_CACHE}" STREQUAL "")
  set(PELIDROME_CACHE "$ENV{PELIDROME_CACHE}")
else()
  set(PELIDROME_CACHE "$ENV{HOME}/.cache/pelidrome")
endif()
# Real paths: wx-config names its directories so, and a path inside a find
# root is only found when it starts with that root.
file(REAL_PATH ${PELIDROME_CACHE}/gtest-mingw PELIDROME_GTEST_ROOT)
file(REAL_PATH ${PELIDROME_CACHE}/wx-msw PELIDROME_WX_ROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${PELIDROME_GTEST_ROOT} ${PELIDROME_WX_ROOT} ${PELIDROME_MINGW_ROOTS})
set(wxWidgets_CONFIG_EXECUTABLE ${PELIDROME_WX_ROOT}/bin/wx-config CACHE FILEPATH "wx-config of wxWidgets for MSW")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLLs to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
