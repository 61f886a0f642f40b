pelmarino_test(stage_parts_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lane_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_notes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/video_player_test.cpp
  LIBS pelmarino_stage_parts opencv_video)
