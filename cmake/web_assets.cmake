# Embeds the built web user interface (web/dist, made by scripts/build-web.sh) into a target as a
# generated asset table with the script hashes of the content security policy.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

function(kovane_embed_web_assets target)
  set(dist ${PROJECT_SOURCE_DIR}/web/dist)
  if(NOT EXISTS ${dist}/index.html)
    message(FATAL_ERROR "web/dist/index.html is missing: run scripts/build-web.sh to build the web user interface, then configure again")
  endif()
  # Hidden files (the build stamp) are not part of the interface; the generator skips them too.
  file(GLOB_RECURSE dist_files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${dist}/*)
  list(FILTER dist_files EXCLUDE REGEX "^${dist}/(.*/)?\\.")

  add_executable(kovane_embed_web_assets ${PROJECT_SOURCE_DIR}/cmake/embed_web_assets.cpp)
  target_compile_options(kovane_embed_web_assets PRIVATE ${KOVANE_WARNINGS})
  target_link_libraries(kovane_embed_web_assets PRIVATE PkgConfig::BROTLIENC OpenSSL::Crypto)

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/web_assets.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND kovane_embed_web_assets ${dist} ${generated}
    DEPENDS kovane_embed_web_assets ${dist_files}
    COMMENT "Embedding the web user interface"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
  target_link_libraries(${target} PRIVATE PkgConfig::BROTLIDEC)
endfunction()
