# pelmarino_sprites: texture atlases, receptors, the character animator and the
# judgement word.
add_library(pelmarino_sprites STATIC
  ${CMAKE_CURRENT_LIST_DIR}/xml_sprite_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arrow_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_animations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/judgement_splash.cpp)
target_link_libraries(pelmarino_sprites PUBLIC pelmarino_platform PRIVATE pugixml::pugixml)
