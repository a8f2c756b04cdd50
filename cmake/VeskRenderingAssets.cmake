# vesk_rendering_assets(TARGET)
# The files the 3-D view reads at start-up, copied beside the program after
# each build: the material scripts and their shaders (Materials/), and the
# default rendering font, a copy of DejaVu Sans with its licence.
set(VESK_RENDERING_MATERIALS "${PROJECT_SOURCE_DIR}/src/Rendering/Materials")
set(VESK_RENDERING_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
    "The TrueType font installed as the 3-D view's default rendering font")
set(VESK_RENDERING_FONT_LICENCE "/usr/share/doc/fonts-dejavu-core/copyright" CACHE FILEPATH
    "The licence of the default rendering font")
function(vesk_rendering_assets target)
  if(NOT EXISTS "${VESK_RENDERING_FONT}")
    message(FATAL_ERROR "The default rendering font ${VESK_RENDERING_FONT} is missing (package fonts-dejavu-core)")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${VESK_RENDERING_MATERIALS}" "$<TARGET_FILE_DIR:${target}>/Materials"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VESK_RENDERING_FONT}"
            "$<TARGET_FILE_DIR:${target}>/DefaultRenderingFont.ttf"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VESK_RENDERING_FONT_LICENCE}"
            "$<TARGET_FILE_DIR:${target}>/DefaultRenderingFont-LICENSE.txt"
    VERBATIM)
endfunction()
