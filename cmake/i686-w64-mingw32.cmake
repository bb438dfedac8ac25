# Cross build for Windows (i686) with Debian's mingw-w64, linked into one self-contained executable.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
