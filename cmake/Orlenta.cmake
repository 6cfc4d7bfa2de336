# orlenta_area(<name> <folder> DEPS ... [EXCLUDE file ...])
# Builds orlenta_<name> from the .cpp/.h/.qrc files of <folder> (not its sub-folders).
# An area with no sources yet is an interface library, so dependents always link.
function(orlenta_area name folder)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORLENTA_AREAS ${name})
  set_property(GLOBAL PROPERTY ORLENTA_AREA_${name}_FOLDER ${folder})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(orlenta_${name} STATIC ${srcs})
    target_include_directories(orlenta_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(orlenta_${name} PUBLIC ${A_DEPS})
  else()
    add_library(orlenta_${name} INTERFACE)
    target_include_directories(orlenta_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(orlenta_${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# Copies the shipped library folders (data/) into "data" beside the executable, and
# installs them into share/orlenta: the program seeds each user's application folder
# from there at its first start.
function(orlenta_copy_data target)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/data)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data
            $<TARGET_FILE_DIR:${target}>/data
    VERBATIM)
  include(GNUInstallDirs)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orlenta)
endfunction()

# Writes each area's folder and direct dependencies, as configured, into the build folder
# and adds the test that checks them and the areas' #include lines against the layers
# (cmake/CheckLayers.cmake).
function(orlenta_layering_test)
  get_property(areas GLOBAL PROPERTY ORLENTA_AREAS)
  set(map "set(ORLENTA_AREAS ${areas})\n")
  foreach(a ${areas})
    get_property(folder GLOBAL PROPERTY ORLENTA_AREA_${a}_FOLDER)
    get_target_property(type orlenta_${a} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps orlenta_${a} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps orlenta_${a} LINK_LIBRARIES)
    endif()
    if(NOT deps)
      set(deps "")
    endif()
    string(APPEND map "set(ORLENTA_AREA_${a}_FOLDER ${folder})\n"
                      "set(ORLENTA_AREA_${a}_DEPS ${deps})\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/orlenta_layers.cmake "${map}")
  add_test(NAME layering
           COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/orlenta_layers.cmake
                   -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
endfunction()
