# Every test runs headless with a home and a runtime folder of its own under
# the build folder, so it never touches the developer's desktop session. Each
# test has a home of its own, so that tests running in parallel never see each
# other's files.
set(CORV_TEST_HOME ${CMAKE_BINARY_DIR}/test-env/home)
set(CORV_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-env/runtime)
file(MAKE_DIRECTORY ${CORV_TEST_HOME})
file(MAKE_DIRECTORY ${CORV_TEST_RUNTIME})
file(CHMOD ${CORV_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(CORV_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  XDG_RUNTIME_DIR=${CORV_TEST_RUNTIME}
  ASAN_OPTIONS=detect_leaks=0
  UBSAN_OPTIONS=print_stacktrace=1)

# corv_add_test(NAME name SOURCES ... LIBS ... [QT_MAIN | QT_CORE_MAIN] [LABELS ...] [TIMEOUT s]
#               [PARTS part=filter ...])
#   QT_MAIN links the shared main that makes a QApplication before GoogleTest runs;
#   QT_CORE_MAIN one that makes a QCoreApplication, for tests that link no widgets.
#   PARTS runs the binary as one test per part, name_part, with the part's GoogleTest filter
#   (positive patterns only), so that ctest runs the parts of a long binary in parallel; a last
#   part, name_rest, runs the tests that no filter names.
function(corv_add_test)
  cmake_parse_arguments(T "QT_MAIN;QT_CORE_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;PARTS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  corv_warnings(${T_NAME})
  if(T_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE corv_test_support_qtmain)
  elseif(T_QT_CORE_MAIN)
    target_link_libraries(${T_NAME} PRIVATE corv_test_support_coremain)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE corv_test_support GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()

  set(tests "")
  if(T_PARTS)
    set(named "")
    foreach(part IN LISTS T_PARTS)
      string(FIND "${part}" "=" equals)
      string(SUBSTRING "${part}" 0 ${equals} part_name)
      math(EXPR filter_start "${equals} + 1")
      string(SUBSTRING "${part}" ${filter_start} -1 filter)
      add_test(NAME ${T_NAME}_${part_name} COMMAND ${T_NAME} --gtest_filter=${filter})
      list(APPEND tests ${T_NAME}_${part_name})
      if(named)
        string(APPEND named ":")
      endif()
      string(APPEND named "${filter}")
    endforeach()
    add_test(NAME ${T_NAME}_rest COMMAND ${T_NAME} --gtest_filter=-${named})
    list(APPEND tests ${T_NAME}_rest)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    list(APPEND tests ${T_NAME})
  endif()

  foreach(test IN LISTS tests)
    set(home ${CORV_TEST_HOME}/${test})
    file(MAKE_DIRECTORY ${home})
    set(environment ${CORV_TEST_ENV} HOME=${home} XDG_DATA_HOME=${home}/.local/share
      XDG_CONFIG_HOME=${home}/.config)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endforeach()
endfunction()
