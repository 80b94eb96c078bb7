# project_test(<name> LIBS <libs...> [SOURCES <extra sources...>] [LABELS <label>])
# Builds one GoogleTest executable from every *.cpp of the calling folder and registers its cases
# with ctest (with the ctest label given).
function(project_test name)
  cmake_parse_arguments(PT "" "" "LIBS;SOURCES;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs} ${PT_SOURCES})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    PROJECT_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
    PROJECT_BINARY_ROOT="${CMAKE_BINARY_DIR}")
  set(labels)
  if(PT_LABELS)
    set(labels LABELS ${PT_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VALVEPOS_REGISTRY=${CMAKE_BINARY_DIR}/test-registry/${name}.reg" ${labels})
endfunction()
