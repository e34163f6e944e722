list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ClientItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DayArithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealmModels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskItem.cpp
)
list(APPEND CORV_CORE_LIBS objstore syncclient Qt6::Core)
