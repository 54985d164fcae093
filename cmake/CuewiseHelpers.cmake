# cuewise_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable registered with CTest. Every test runs on the offscreen Qt platform and
# with its own documents directory, so no test touches the real home directory or another test.
function(cuewise_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} cuewise_test_support GTest::gtest GTest::gmock)
    # The same settings as below, taken by the binary itself when started outside ctest.
    target_compile_definitions(${T_NAME} PRIVATE
        CUEWISE_TEST_DOCUMENTS_DIR="${CMAKE_BINARY_DIR}/test-docs/${T_NAME}"
        CUEWISE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CUEWISE_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT ";${T_LIBS};" MATCHES ";cuewise_test(_core)?_main;")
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
function(cuewise_add_required_subdirectories)
    foreach(dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

# cuewise_forbid_link(<target> <forbidden targets...>)
# Fails the configuration when <target> reaches one of the forbidden targets through its links,
# directly or through any library it links: a layer that must build without widgets stays so.
function(cuewise_forbid_link target)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link IN_LIST ARGN)
                message(FATAL_ERROR "${target} must not link ${link} (reached through ${current})")
            endif()
            list(APPEND queue ${link})
        endforeach()
    endwhile()
endfunction()
