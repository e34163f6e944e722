# Every test runs headless with a home and a runtime folder of its own under
# the build folder, so it never touches the developer's desktop session.
set(CORV_TEST_HOME ${CMAKE_BINARY_DIR}/test-env/home)
set(CORV_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-env/runtime)
file(MAKE_DIRECTORY ${CORV_TEST_HOME})
file(MAKE_DIRECTORY ${CORV_TEST_RUNTIME})
file(CHMOD ${CORV_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The environment of one test; every test binary gets a home of its own, since tests running in
# parallel would otherwise see each other's users and databases appear in a shared one.
function(corv_test_env out name)
  set(home ${CORV_TEST_HOME}/${name})
  file(MAKE_DIRECTORY ${home})
  set(${out}
    QT_QPA_PLATFORM=offscreen
    HOME=${home}
    XDG_RUNTIME_DIR=${CORV_TEST_RUNTIME}
    XDG_DATA_HOME=${home}/.local/share
    XDG_CONFIG_HOME=${home}/.config
    ASAN_OPTIONS=detect_leaks=0
    UBSAN_OPTIONS=print_stacktrace=1
    PARENT_SCOPE)
endfunction()

# corv_add_test(NAME name SOURCES ... LIBS ... [QT_MAIN] [LABELS ...] [TIMEOUT s])
#   QT_MAIN links the shared main that makes a QApplication before GoogleTest runs.
function(corv_add_test)
  cmake_parse_arguments(T "QT_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  corv_warnings(${T_NAME})
  if(T_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE corv_test_support_qtmain)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE corv_test_support GTest::gtest GTest::gmock ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  corv_test_env(test_env ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${test_env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
