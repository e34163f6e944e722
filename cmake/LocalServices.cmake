# The local services' settings from deploy/local/services.env, the one place they are defined:
# the project id, the emulators' host and ports and the sync port become CMake variables of the
# same names, and the local deployment file is made from them.
set(CORV_SERVICES_ENV ${PROJECT_SOURCE_DIR}/deploy/local/services.env)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORV_SERVICES_ENV})
file(STRINGS ${CORV_SERVICES_ENV} corv_service_settings REGEX "^[A-Z_]+=")
foreach(setting ${corv_service_settings})
  string(REGEX MATCH "^([A-Z_]+)=(.*)$" matched "${setting}")
  set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
foreach(required CORV_PROJECT_ID CORV_SERVICES_HOST CORV_AUTH_PORT CORV_FIRESTORE_PORT
        CORV_SYNC_PORT)
  if("${${required}}" STREQUAL "")
    message(FATAL_ERROR "${CORV_SERVICES_ENV} does not set ${required}")
  endif()
endforeach()

# The local deployment's GoogleService-Info.plist, pointing at the emulators.
set(CORV_LOCAL_FIREBASE_SETTINGS ${CMAKE_BINARY_DIR}/deploy/local/GoogleService-Info.plist)
configure_file(${PROJECT_SOURCE_DIR}/deploy/local/GoogleService-Info.plist.in
  ${CORV_LOCAL_FIREBASE_SETTINGS} @ONLY)

# The certificate authority of the local sync server and the server's certificate, made in the
# build tree now, so that every build (also one an IDE configures) trusts the sync server that
# scripts/services.sh starts from this build tree, and never the system's authorities instead.
set(CORV_LOCAL_SYNC_CERT_DIR ${CMAKE_BINARY_DIR}/sync-cert)
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-sync-cert.sh ${CORV_LOCAL_SYNC_CERT_DIR}
  RESULT_VARIABLE corv_cert_result
  ERROR_VARIABLE corv_cert_error)
if(NOT corv_cert_result EQUAL 0 OR NOT EXISTS ${CORV_LOCAL_SYNC_CERT_DIR}/ca.pem)
  message(FATAL_ERROR "Could not make the local sync certificate in ${CORV_LOCAL_SYNC_CERT_DIR} "
    "with scripts/make-sync-cert.sh (is openssl installed?): ${corv_cert_error}")
endif()
