# orlenta_area(<name> <folder> DEPS ... [EXCLUDE file ...])
# Builds orlenta_<name> from the .cpp/.h/.qrc files of <folder> (not its sub-folders).
# An area with no sources yet is an interface library, so dependents always link.
function(orlenta_area name folder)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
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
