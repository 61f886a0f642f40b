# pelmarino_stage_parts: one side of the rhythm stage (note field, lane manager
# with its auto-play, on the pure spawner and note handler) and the video overlay.
add_library(pelmarino_stage_parts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/note_field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lane_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utils.cpp)
target_link_libraries(pelmarino_stage_parts PUBLIC pelmarino_tools_core pelmarino_sprites
                                                   pelmarino_platform pelmarino_settings PRIVATE opencv_min)
if(WIN32)
  # No video decoding on Windows yet: the overlay says so once and goes on.
  target_sources(pelmarino_stage_parts PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_source_none.cpp)
  return()
endif()
target_sources(pelmarino_stage_parts PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_source.cpp)

# The video decoder library, loaded by open_video when a video is wanted from
# the program's library folders: lib/ of the build tree here (CMAKE_BUILD_RPATH),
# lib/pelmarino beside bin/ once installed (see packaging/).
add_library(pelmarino_video_decoder MODULE ${CMAKE_CURRENT_LIST_DIR}/video_decoder.cpp)
target_include_directories(pelmarino_video_decoder PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pelmarino_video_decoder PRIVATE opencv_video)
set_target_properties(pelmarino_video_decoder PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib CXX_VISIBILITY_PRESET hidden)
target_link_libraries(pelmarino_stage_parts PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(pelmarino_stage_parts pelmarino_video_decoder)
