# A room is one folder of the core with one concern, built as a static library
# named certivane_<name>. Its headers are included as "<folder>/<file>.h".
#
# Each room sees only its own headers and those of the rooms it links, and it
# links them PRIVATE: a room's include path is a folder holding a link to its
# own source folder alone, so that an include of a room it does not link (one
# above it, say) fails to build instead of quietly growing a dependency.
#
#   certivane_room(<name> <folder> [LINKS <room>...] [LIBS <library>...])
function(certivane_room name folder)
  cmake_parse_arguments(ROOM "" "" "LINKS;LIBS" ${ARGN})
  set(target certivane_${name})
  set(root ${PROJECT_BINARY_DIR}/rooms/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  foreach(room ${ROOM_LINKS})
    target_link_libraries(${target} PRIVATE certivane_${room})
  endforeach()
  if(ROOM_LIBS)
    target_link_libraries(${target} PRIVATE ${ROOM_LIBS})
  endif()
  certivane_warnings(${target})
  set_property(TARGET ${target} PROPERTY CERTIVANE_ROOM_LINKS ${ROOM_LINKS})
  set_property(GLOBAL APPEND PROPERTY CERTIVANE_ROOMS ${target})
endfunction()

# A probe compiled exactly as a source file of the room: with the room's own
# include folder and those of the rooms it links. The tests build it on demand.
function(certivane_room_probe probe room header)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/room_probes/${probe}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  get_property(links TARGET certivane_${room} PROPERTY CERTIVANE_ROOM_LINKS)
  target_link_libraries(${probe} PRIVATE certivane_${room})
  foreach(link ${links})
    target_link_libraries(${probe} PRIVATE certivane_${link})
  endforeach()
endfunction()
