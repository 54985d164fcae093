# cuewise_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable registered with CTest. Every test runs on the offscreen Qt platform and
# with its own documents directory, so no test touches the real home directory or another test.
function(cuewise_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    # The same settings as below, taken by the binary itself when started outside ctest.
    target_compile_definitions(${T_NAME} PRIVATE
        CUEWISE_TEST_DOCUMENTS_DIR="${CMAKE_BINARY_DIR}/test-docs/${T_NAME}"
        CUEWISE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CUEWISE_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT ";${T_LIBS};" MATCHES ";cuewise_test_main;")
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CUEWISE_DOCUMENTS_DIR=${CMAKE_BINARY_DIR}/test-docs/${T_NAME};CUEWISE_SOURCE_DIR=${PROJECT_SOURCE_DIR};CUEWISE_BINARY_DIR=${CMAKE_BINARY_DIR}"
        TIMEOUT 300)
endfunction()

# Adds every listed sub-directory. A listed directory without a CMakeLists.txt fails the
# configuration: skipping it would build a program without one of its libraries or tests.
function(cuewise_add_existing_subdirectories)
    foreach(dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()
