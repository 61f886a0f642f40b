pelmarino_test(sprites_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xml_sprite_loader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/arrow_handler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/character_animations_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/judgement_splash_test.cpp
  LIBS pelmarino_sprites)
