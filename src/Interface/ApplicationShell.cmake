# The application shell's needs: the platform services,
# and the embedded resources: pictures, style sheets, the splash font (a copy
# of DejaVu Sans) and the translations, with Qt's own catalogues from
# qttranslations5-l10n.
target_link_libraries(Interface PUBLIC Platform)
# The OpenGL probe of the X11 platform (Shell/GlxOpenGLProbe), made before
# the toolkit starts; Xlib's macros stay out of the unity batches.
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(Interface PRIVATE X11::X11 OpenGL::GLX OpenGL::OpenGL)
set_source_files_properties(Shell/GlxOpenGLProbe.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The render window's expose events on a connection of their own
# (Shell/ExposeWatch).
target_link_libraries(Interface PRIVATE X11::xcb)
set_source_files_properties(Shell/ExposeWatch.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The control-point matcher behind the multi-camera point's matching.
target_link_libraries(Interface PUBLIC Workflow)
set(RES "${CMAKE_CURRENT_SOURCE_DIR}/resources")
find_file(VESK_SPLASH_FONT DejaVuSans-ExtraLight.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)
set(FONT "${VESK_SPLASH_FONT}")
configure_file(resources/ApplicationResources.qrc.in "${CMAKE_CURRENT_BINARY_DIR}/ApplicationResources.qrc" @ONLY)

find_program(VESK_LRELEASE lrelease PATHS /usr/lib/qt5/bin REQUIRED)
find_path(VESK_QT_TRANSLATIONS qtbase_it.qm PATHS /usr/share/qt5/translations REQUIRED)
set(qm_files "")
set(qm_entries "")
foreach(lang it zh)
  set(ts "${PROJECT_SOURCE_DIR}/translations/corvane_${lang}.ts")
  set(qm "${CMAKE_CURRENT_BINARY_DIR}/corvane_${lang}.qm")
  add_custom_command(OUTPUT "${qm}" COMMAND "${VESK_LRELEASE}" -silent "${ts}" -qm "${qm}" DEPENDS "${ts}" VERBATIM)
  list(APPEND qm_files "${qm}")
  string(APPEND qm_entries "    <file alias=\"corvane_${lang}.qm\">${qm}</file>\n")
endforeach()
string(APPEND qm_entries "    <file alias=\"Translations/qt_it.qm\">${VESK_QT_TRANSLATIONS}/qtbase_it.qm</file>\n")
string(APPEND qm_entries "    <file alias=\"Translations/qt_zh.qm\">${VESK_QT_TRANSLATIONS}/qtbase_zh_CN.qm</file>\n")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/Translations.qrc.in"
  "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${qm_entries}</qresource>\n</RCC>\n")
configure_file("${CMAKE_CURRENT_BINARY_DIR}/Translations.qrc.in" "${CMAKE_CURRENT_BINARY_DIR}/Translations.qrc" COPYONLY)
add_custom_target(InterfaceTranslations DEPENDS ${qm_files})
add_dependencies(Interface InterfaceTranslations)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/Translations.qrc" PROPERTIES OBJECT_DEPENDS "${qm_files}")
target_sources(Interface PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/ApplicationResources.qrc"
                                 "${CMAKE_CURRENT_BINARY_DIR}/Translations.qrc")
set_target_properties(Interface PROPERTIES AUTORCC ON)
set_property(TARGET Interface APPEND PROPERTY AUTORCC_OPTIONS "--format-version" "1") # no file times: the same bytes in every checkout
