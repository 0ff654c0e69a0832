# Windows, 32-bit x86: the specified target. Its programs run under 32-bit
# Wine in qemu's user-mode emulation (scripts/wine32-run).
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine32-run)
