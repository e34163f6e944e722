# The view controllers of the main window, with their interface files.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DatePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVC.ui
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCConstruction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCDataSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCDeadline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCLiveLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCPanelActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCSheets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCTextEditing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCTimers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskRowData.cpp
)
list(APPEND CORV_CORE_LIBS appkit firebase Qt6::Widgets)
