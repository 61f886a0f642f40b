# pelmarino_stage_parts: one side of the rhythm stage (spawner, note handler,
# note field, lane manager with its auto-play) and the video overlay.
add_library(pelmarino_stage_parts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/chart_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/note_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lane_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utils.cpp)
target_link_libraries(pelmarino_stage_parts PUBLIC pelmarino_tools_core pelmarino_sprites
                                                   pelmarino_platform PRIVATE opencv_min)
