# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers: std::thread and std::mutex need them). The libraries come from
# PELMARINO_WINDOWS_PREFIX, where scripts/build-windows builds them from
# Debian's source packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELMARINO_WINDOWS_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELMARINO_WINDOWS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMARINO_WINDOWS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMARINO_WINDOWS_HOST}-windres)

if(NOT PELMARINO_WINDOWS_PREFIX)
  if(DEFINED ENV{PELMARINO_WINDOWS_PREFIX})
    set(PELMARINO_WINDOWS_PREFIX $ENV{PELMARINO_WINDOWS_PREFIX})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(PELMARINO_WINDOWS_PREFIX $ENV{XDG_CACHE_HOME}/pelmarino-windows/prefix)
  else()
    set(PELMARINO_WINDOWS_PREFIX $ENV{HOME}/.cache/pelmarino-windows/prefix)
  endif()
endif()
set(PELMARINO_WINDOWS_PREFIX ${PELMARINO_WINDOWS_PREFIX} CACHE PATH "Where the Windows libraries are")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMARINO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${PELMARINO_WINDOWS_PREFIX} /usr/${PELMARINO_WINDOWS_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the Windows libraries' files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${PELMARINO_WINDOWS_PREFIX}/lib/pkgconfig:${PELMARINO_WINDOWS_PREFIX}/share/pkgconfig:/usr/${PELMARINO_WINDOWS_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
