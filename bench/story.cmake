# bench_story_text: drawing a long marked-up story page with the typewriter.
find_package(benchmark REQUIRED)
add_executable(bench_story_text ${CMAKE_CURRENT_LIST_DIR}/bench_story_text.cpp)
target_link_libraries(bench_story_text PRIVATE pelmarino_rendering benchmark::benchmark)
target_compile_definitions(bench_story_text PRIVATE
  PELMARINO_GAME_FONT="${PROJECT_SOURCE_DIR}/demo/fonts/VarelaRound-Regular.ttf")

# bench_text_breaks: line-break opportunities and whole-cluster typing in many scripts.
add_executable(bench_text_breaks ${CMAKE_CURRENT_LIST_DIR}/bench_text_breaks.cpp)
target_link_libraries(bench_text_breaks PRIVATE pelmarino_rendering benchmark::benchmark)
