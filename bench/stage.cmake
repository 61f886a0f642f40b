# bench_stage: one full stage frame on a dense chart, with and without a video.
find_package(benchmark REQUIRED)
add_executable(bench_stage ${CMAKE_CURRENT_LIST_DIR}/bench_stage.cpp)
target_link_libraries(bench_stage PRIVATE pelmarino_conductor opencv_video benchmark::benchmark)
target_compile_definitions(bench_stage PRIVATE PELMARINO_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(bench_stage demo_content)

# bench_results: the score line's and the results panel's cost in a stage frame.
add_executable(bench_results ${CMAKE_CURRENT_LIST_DIR}/bench_results.cpp)
target_link_libraries(bench_results PRIVATE pelmarino_conductor benchmark::benchmark)
