# The Windows folder, what `cmake --install` lays out in the Windows build and
# what `cpack -G ZIP` zips as pelmarino-windows-VERSION.zip:
#   pelmarino.exe and the other programs, and every DLL they load
#   demo\          the demo content (found as demo\ beside the programs)
#   fonts.conf     fontconfig's set-up: Windows' own fonts (the game points
#                  FONTCONFIG_FILE here at start)
#   README.txt, LICENSES\
set(PELMARINO_PROGRAMS pelmarino pelmarino-stage-test pelmarino-scenario pelmarino-check pelmarino-chart)
install(TARGETS ${PELMARINO_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/demo/story.json DESTINATION demo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo/assets DESTINATION demo)
install(FILES ${PROJECT_SOURCE_DIR}/demo/fonts/OFL.txt DESTINATION demo/assets/fonts OPTIONAL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fonts.conf ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)
install(DIRECTORY ${PELMARINO_WINDOWS_PREFIX}/share/licenses/ DESTINATION LICENSES OPTIONAL)

# The DLLs: the programs' imports, followed through the Windows libraries and
# the compiler's runtime; Windows' own DLLs stay unresolved and are left out.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE PELMARINO_GCC_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(PELMARINO_GCC_RUNTIME ${PELMARINO_GCC_LIBGCC} DIRECTORY)
set(PELMARINO_DLL_FOLDERS ${PELMARINO_WINDOWS_PREFIX}/bin ${PELMARINO_GCC_RUNTIME}
    /usr/${PELMARINO_WINDOWS_HOST}/lib)
find_program(PELMARINO_WINDOWS_STRIP ${PELMARINO_WINDOWS_HOST}-strip REQUIRED)
set(PELMARINO_PROGRAM_FILES)
foreach(program ${PELMARINO_PROGRAMS})
  list(APPEND PELMARINO_PROGRAM_FILES $<TARGET_FILE:${program}>)
endforeach()
install(CODE "
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${PELMARINO_WINDOWS_HOST}-objdump)
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${PELMARINO_PROGRAM_FILES}
    DIRECTORIES ${PELMARINO_DLL_FOLDERS}
    RESOLVED_DEPENDENCIES_VAR dlls
    UNRESOLVED_DEPENDENCIES_VAR windows_dlls)
  # CMake looks DLLs up by their lower-case names, which a Linux folder does
  # not answer for SDL2.dll or libSoundTouch.dll: those come from the folders
  # here, matched without regard to case (with what they load in turn).
  set(found)
  foreach(folder ${PELMARINO_DLL_FOLDERS})
    file(GLOB candidates \${folder}/*.dll)
    foreach(candidate \${candidates})
      get_filename_component(name \${candidate} NAME)
      string(TOLOWER \${name} lower)
      list(FIND windows_dlls \${lower} at)
      if(at GREATER -1)
        list(APPEND found \${candidate})
        list(REMOVE_AT windows_dlls \${at})
      endif()
    endforeach()
  endforeach()
  if(found)
    file(GET_RUNTIME_DEPENDENCIES
      LIBRARIES \${found}
      DIRECTORIES ${PELMARINO_DLL_FOLDERS}
      RESOLVED_DEPENDENCIES_VAR more
      UNRESOLVED_DEPENDENCIES_VAR more_windows_dlls)
    list(APPEND dlls \${found} \${more})
    list(REMOVE_DUPLICATES dlls)
  endif()
  file(INSTALL \${dlls} DESTINATION \${CMAKE_INSTALL_PREFIX})
  # Debugging sections are of no use to a player: a third of the size.
  file(GLOB binaries \${CMAKE_INSTALL_PREFIX}/*.exe \${CMAKE_INSTALL_PREFIX}/*.dll)
  execute_process(COMMAND ${PELMARINO_WINDOWS_STRIP} --strip-debug \${binaries} COMMAND_ERROR_IS_FATAL ANY)
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pelmarino)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME pelmarino-windows-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
