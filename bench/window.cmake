# The present counter the real-window probe (bench/window_probe.sh) preloads
# into the game: not linked into anything, loaded with LD_PRELOAD.
add_library(present_counter MODULE ${CMAKE_CURRENT_LIST_DIR}/present_counter.cpp)
target_link_libraries(present_counter PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})
