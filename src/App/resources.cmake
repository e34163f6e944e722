# The program's own resources: its named images and its localised strings, which the desktop
# layer finds at :/images/<name>.svg and :/i18n/Localizable_<localisation>.qm. A library, so
# that the window's code and the tests that show its texts and images link the same content.
add_library(corv_resources STATIC ${CMAKE_CURRENT_LIST_DIR}/LocalizedStrings.cpp)
target_include_directories(corv_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(corv_resources PUBLIC Qt6::Core)
corv_warnings(corv_resources)

file(GLOB corv_images CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/resources/images/*.svg)
qt_add_resources(corv_resources corv_images PREFIX /images
  BASE ${CMAKE_CURRENT_LIST_DIR}/resources/images FILES ${corv_images})

# Id-based Qt Linguist translations; the English texts are the //% comments of
# LocalizedStrings.cpp.
qt_add_translations(corv_resources
  TS_FILES ${CMAKE_CURRENT_LIST_DIR}/translations/corvantis_en.ts
    ${CMAKE_CURRENT_LIST_DIR}/translations/corvantis_ja.ts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalizedStrings.cpp
  LUPDATE_OPTIONS -locations none
  LRELEASE_OPTIONS -idbased
  QM_FILES_OUTPUT_VARIABLE corv_qm_files)
foreach(qm ${corv_qm_files})
  get_filename_component(qm_name ${qm} NAME)
  string(REPLACE "corvantis_" "Localizable_" qm_alias ${qm_name})
  set_source_files_properties(${qm} PROPERTIES QT_RESOURCE_ALIAS ${qm_alias})
endforeach()
qt_add_resources(corv_resources corv_translations PREFIX /i18n FILES ${corv_qm_files})
