# The account session and its dialogs (part of the main view controller), with the address of
# the companion web application, a deployment setting fixed at build time.
set(CORV_WEB_APP_URL "https://app.corvantis.example" CACHE STRING
  "Address of the companion web application whose login page makes accounts")
configure_file(${CMAKE_CURRENT_LIST_DIR}/WebAppAddress.cpp.in
  ${CMAKE_CURRENT_BINARY_DIR}/Account/WebAppAddress.cpp @ONLY)
list(APPEND CORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCAccount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainTaskManagementVCAccountDialogs.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/Account/WebAppAddress.cpp
)
list(APPEND CORV_CORE_LIBS firebase syncclient)
