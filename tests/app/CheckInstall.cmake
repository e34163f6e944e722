# Installs the build into a fresh prefix and checks that every piece of the program is there:
# cmake -DBUILD_DIR=… -DPREFIX=… -DAPP_ID=… -DTRANSLATIONS_FROM_BIN=… -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(expected
  bin/corvantis
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  # Where the installed program looks for its texts.
  bin/${TRANSLATIONS_FROM_BIN}/Localizable_en.qm
  bin/${TRANSLATIONS_FROM_BIN}/Localizable_ja.qm)
foreach(file ${expected})
  if(EXISTS ${PREFIX}/${file})
    message(STATUS "installed: ${file}")
  else()
    message(SEND_ERROR "not installed: ${file}")
  endif()
endforeach()
