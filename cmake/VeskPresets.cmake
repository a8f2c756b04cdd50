# vesk_presets(TARGET)
# The presets the program ships (presets/ at the top of the tree, written by
# tools/presets/make-presets.py), copied beside the program after each
# build: the preset store's first root is "presets" beside the program.
function(vesk_presets target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${PROJECT_SOURCE_DIR}/presets" "$<TARGET_FILE_DIR:${target}>/presets"
    VERBATIM)
endfunction()
