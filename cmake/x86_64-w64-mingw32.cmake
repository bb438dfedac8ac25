# Cross build for Windows (x86_64) with Debian's mingw-w64, linked into one self-contained executable.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
