pelmarino_test(sprites_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xml_sprite_loader_test.cpp
  LIBS pelmarino_sprites)
