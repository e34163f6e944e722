# The application shell: the main window and its controller (a library the tests link), and the
# program itself.
add_library(corv_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AppDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainStoryboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyWindowController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyWindowController.ui
)
set_target_properties(corv_app PROPERTIES AUTOMOC ON AUTOUIC ON)
target_include_directories(corv_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(corv_app PUBLIC corv_core Qt6::Widgets)
corv_warnings(corv_app)

add_executable(corvantis ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(corvantis PRIVATE corv_app appkit)
corv_warnings(corvantis)

include(${CMAKE_CURRENT_LIST_DIR}/desktop/desktop.cmake)
