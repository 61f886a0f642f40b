# bench_atlas: cutting a stage-sized note atlas and drawing one side's sprites.
find_package(benchmark REQUIRED)
add_executable(bench_atlas ${CMAKE_CURRENT_LIST_DIR}/bench_atlas.cpp)
target_link_libraries(bench_atlas PRIVATE pelmarino_sprites benchmark::benchmark)
