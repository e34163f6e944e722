# The working-folder browser of the main window.
set(CMAKE_AUTOMOC ON)
list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropboxRelativeFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDragDropView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyPasteboardItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkSpaceScrollView.cpp
)
