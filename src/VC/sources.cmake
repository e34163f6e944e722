# The view controllers of the main window, with their interface files.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlankDesignDataSelectionVC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExTaskCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVC.ui
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCConstruction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCDataSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCLiveLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCReorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCSheets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCTimers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RowDragPayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectDestinationForDuplicationVC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskManagementVC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskRowData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blank_selection.ui
  ${CMAKE_CURRENT_LIST_DIR}/destination_for_duplicate.ui
  ${CMAKE_CURRENT_LIST_DIR}/task_management.ui
)
list(APPEND CORV_CORE_LIBS appkit firebase Qt6::Widgets)
