# The platform layer: OS-neutral headers in src/platform, one folder of implementations per
# operating system. A port adds its folder here instead of editing the shared files.
if(UNIX)
  set(KESTRIX_PLATFORM_DIR posix)
else()
  message(FATAL_ERROR "No platform layer for ${CMAKE_SYSTEM_NAME} yet: add src/platform/<os>/")
endif()

set(KESTRIX_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HostToolsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Places.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/BoundedRead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/AtomicWrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/FileLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Wine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/ExitHook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/WarmChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/OutputChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/CapturedChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${KESTRIX_PLATFORM_DIR}/Devices.cpp)
