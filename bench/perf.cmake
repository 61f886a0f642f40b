# Whole frames, video frame conversion, frame pacing, and the start-up and
# memory probe. scripts/bench runs every bench_* program and the probe.
add_executable(bench_frames ${CMAKE_CURRENT_LIST_DIR}/bench_frames.cpp)
target_link_libraries(bench_frames PRIVATE pelmarino_gui benchmark::benchmark)
target_compile_definitions(bench_frames PRIVATE PELMARINO_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(bench_frames demo_content)

add_executable(bench_video ${CMAKE_CURRENT_LIST_DIR}/bench_video.cpp)
target_link_libraries(bench_video PRIVATE pelmarino_platform opencv_min benchmark::benchmark)

add_executable(bench_pacing ${CMAKE_CURRENT_LIST_DIR}/bench_pacing.cpp)
target_link_libraries(bench_pacing PRIVATE pelmarino_platform benchmark::benchmark)

# Not a Google Benchmark: it starts the game in child processes.
add_executable(startup_probe ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE pelmarino_gui pelmarino_scenario)
target_compile_definitions(startup_probe PRIVATE PELMARINO_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(startup_probe demo_content)

# Demo content with a long two-track song, for the launch and memory figures.
add_executable(long_song ${CMAKE_CURRENT_LIST_DIR}/long_song.cpp)
target_link_libraries(long_song PRIVATE demo_generator_lib)

# Preloaded into the real game to note when each frame reaches the window.
add_library(present_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/present_probe.cpp)
target_link_libraries(present_probe PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})

# What the song clock costs a frame.
add_executable(bench_song_clock ${CMAKE_CURRENT_LIST_DIR}/bench_song_clock.cpp)
target_link_libraries(bench_song_clock PRIVATE pelmarino_platform benchmark::benchmark)

# The history view and skipping read pages.
add_executable(bench_reading ${CMAKE_CURRENT_LIST_DIR}/bench_reading.cpp)
target_link_libraries(bench_reading PRIVATE pelmarino_gui benchmark::benchmark)
target_compile_definitions(bench_reading PRIVATE PELMARINO_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(bench_reading demo_content)

# Practice at another rate: the time-stretcher over a four-minute two-track song.
add_executable(bench_time_stretch ${CMAKE_CURRENT_LIST_DIR}/bench_time_stretch.cpp)
target_link_libraries(bench_time_stretch PRIVATE pelmarino_platform benchmark::benchmark)
