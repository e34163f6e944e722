# The program on the Linux desktop: its id (which names the .desktop entry, the icon and the
# metainfo), its display name, its name (the executable, the window's class, the single-instance socket), its icon,
# and what `cmake --install` puts where.
include(GNUInstallDirs)
set(CORV_APP_ID org.corvantis.Corvantis)
set(CORV_APP_NAME corvantis)
# The name people read: dialog titles, the menu entry, the software centre.
set(CORV_APP_DISPLAY_NAME Corvantis)
set(CORV_TRANSLATIONS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/${CORV_APP_NAME}/translations)
# The installed program finds its translations relative to itself, wherever the prefix is.
file(RELATIVE_PATH CORV_TRANSLATIONS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${CORV_TRANSLATIONS_INSTALL_DIR})

target_sources(corv_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DesktopSetup.cpp)
target_compile_definitions(corv_app PRIVATE
  CORV_APP_ID="${CORV_APP_ID}"
  CORV_APP_NAME="${CORV_APP_NAME}"
  CORV_APP_DISPLAY_NAME="${CORV_APP_DISPLAY_NAME}"
  CORV_TRANSLATIONS_FROM_BIN="${CORV_TRANSLATIONS_FROM_BIN}")
target_link_libraries(corv_app PUBLIC appkit)
qt_add_resources(corv_app corv_app_icon PREFIX /icons BASE ${CMAKE_CURRENT_LIST_DIR}/../resources
  FILES ${CMAKE_CURRENT_LIST_DIR}/../resources/corvantis.svg)

set(CORV_DESKTOP_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/${CORV_APP_ID}.desktop)
set(CORV_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${CORV_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${CORV_DESKTOP_ENTRY} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app.metainfo.xml.in ${CORV_METAINFO} @ONLY)

install(TARGETS corvantis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CORV_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CORV_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../resources/corvantis.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${CORV_APP_ID}.svg)
# Named as the desktop layer looks them up (Localizable_<localisation>.qm).
foreach(qm ${corv_qm_files})
  get_filename_component(qm_name ${qm} NAME)
  string(REPLACE "corvantis_" "Localizable_" qm_installed ${qm_name})
  install(FILES ${qm} DESTINATION ${CORV_TRANSLATIONS_INSTALL_DIR} RENAME ${qm_installed})
endforeach()

# For the tests: the configured files and where the installed texts lie from the program.
set_target_properties(corvantis PROPERTIES
  CORV_APP_ID ${CORV_APP_ID}
  CORV_DESKTOP_ENTRY ${CORV_DESKTOP_ENTRY}
  CORV_METAINFO ${CORV_METAINFO}
  CORV_TRANSLATIONS_FROM_BIN ${CORV_TRANSLATIONS_FROM_BIN})
