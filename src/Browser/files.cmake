# The browser's file-system layer: plain functions on paths and file URLs, Qt Core only.
add_library(corv_browser_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileUrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderListing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropboxRelativeFolder.cpp
)
target_include_directories(corv_browser_files PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(corv_browser_files PUBLIC Qt6::Core PRIVATE corv_console_log)
corv_warnings(corv_browser_files)
