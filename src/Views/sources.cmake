# Controls, cells and row views of the window, and the layout helpers they are built with.
# The views are QObjects with signals and slots.
set(CMAKE_AUTOMOC ON)
list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ClientCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusClientTableRowView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusNoteTextField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusRoundButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusScrollView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusTabButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusTextField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CusTextFieldForCell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DelegateButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimpleCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaggedButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskCellView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskTableView.cpp
)
list(APPEND CORV_CORE_LIBS appkit corv_resources Qt6::Widgets)
