# Client code for Wayland protocols, generated at build time from the protocol descriptions
# that the system ships: vorlix_wayland_protocols(LIBRARY XML...) makes a library of them.
# Included once, by the top folder; where the system keeps the descriptions is found here.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols is missing")
endif()
# The wlroots protocols: where their own package says (wlr-protocols.pc), else in the few
# places distributions keep them; Debian 12 ships them only inside the Rust bindings.
pkg_get_variable(WLR_PROTOCOLS_PKGDATADIR wlr-protocols pkgdatadir)
file(GLOB WLR_PROTOCOLS_CARGO_DIRS /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols)
find_path(WLR_PROTOCOLS_DIR unstable/wlr-layer-shell-unstable-v1.xml
  PATHS ${WLR_PROTOCOLS_PKGDATADIR} /usr/share/wlr-protocols /usr/local/share/wlr-protocols ${WLR_PROTOCOLS_CARGO_DIRS}
  NO_DEFAULT_PATH)
if(NOT WLR_PROTOCOLS_DIR)
  message(FATAL_ERROR "The wlroots protocol files (wlr-layer-shell-unstable-v1.xml and others) are missing: "
                      "install the Debian package librust-wayland-protocols-dev (Debian 12) or wlr-protocols, "
                      "or give their folder as -DWLR_PROTOCOLS_DIR=...")
endif()

# KDE's own protocols, from plasma-wayland-protocols.
find_package(PlasmaWaylandProtocols REQUIRED)

# C, compiled as such: the generated code is plain tables of interfaces.
enable_language(C)

function(vorlix_wayland_protocols library)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${library})
  file(MAKE_DIRECTORY ${generated})
  set(sources)
  foreach(xml IN LISTS ARGN)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${generated}/${name}-client.h ${generated}/${name}.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${generated}/${name}-client.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${generated}/${name}.c
      DEPENDS ${xml}
      COMMENT "Generating Wayland code for ${name}"
      VERBATIM)
    list(APPEND sources ${generated}/${name}-client.h ${generated}/${name}.c)
  endforeach()
  add_library(${library} STATIC ${sources})
  target_include_directories(${library} PUBLIC ${generated})
  target_link_libraries(${library} PUBLIC PkgConfig::WAYLAND)
endfunction()
