# plumet_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>]
#                 [XVFB])
#
# One QtTest executable registered with ctest. Every run of a test gets a fresh
# home of its own under <build>/test-home (cmake/run-in-test-home.sh): HOME and
# the XDG folders point there, so no test can touch the real home folder nor
# meet what an earlier run left; the home is removed when the test passes and
# kept, for a look, when it fails. GUI tests run offscreen; with XVFB a test runs
# on an X server of its own (xvfb-run), for what only a real display has: the
# keyboard's layouts, keys typed through the server.
find_program(PLUMET_XVFB_RUN xvfb-run)
set(PLUMET_TEST_HOME_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-in-test-home.sh)
function(plumet_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # On the program's own allocator: what a test measures is what the program does.
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test plumet_test_support plumet_heap ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(platform offscreen)
  if(T_XVFB)
    if(NOT PLUMET_XVFB_RUN)
      message(FATAL_ERROR "${T_NAME} needs xvfb-run (Debian: xvfb, xauth)")
    endif()
    set(platform xcb)
    set(command ${PLUMET_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
                $<TARGET_FILE:${T_NAME}>)
  else()
    set(command $<TARGET_FILE:${T_NAME}>)
  endif()
  add_test(NAME ${T_NAME}
           COMMAND sh ${PLUMET_TEST_HOME_RUNNER} ${CMAKE_BINARY_DIR}/test-home ${T_NAME} ${command})
  if("web" IN_LIST T_LABELS)
    # A slot of the web engine pool (tests/CMakeLists.txt).
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_GROUPS webengine:1)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};QTWEBENGINE_DISABLE_SANDBOX=1;PLUMET_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# plumet_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>] [CORPUS <dir>])
#
# A libFuzzer target, built only with -DPLUMET_FUZZ=ON (clang). ctest runs it for
# PLUMET_FUZZ_SECONDS seconds under ASan/UBSan with the label "fuzz".
set(PLUMET_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")
function(plumet_add_fuzzer)
  if(NOT PLUMET_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${F_NAME})
  file(MAKE_DIRECTORY ${work}/corpus)
  set(seed_args)
  if(F_CORPUS)
    set(seed_args ${F_CORPUS})
  endif()
  add_test(NAME ${F_NAME}
           COMMAND ${F_NAME} -max_total_time=${PLUMET_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=1 ${work}/corpus ${seed_args}
           WORKING_DIRECTORY ${work})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600
    ENVIRONMENT "HOME=${work};XDG_DATA_HOME=${work}/data;XDG_CONFIG_HOME=${work}/config;XDG_CACHE_HOME=${work}/cache;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()
