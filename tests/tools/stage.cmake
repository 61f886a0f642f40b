pelmarino_test(stage_parts_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lane_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_notes_test.cpp
  LIBS pelmarino_stage_parts opencv_video)
# The Windows build decodes no video.
if(NOT WIN32)
  target_sources(stage_parts_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_player_test.cpp)
endif()
