# Client code for the Wayland protocols the program speaks, generated at build time from the
# protocol descriptions that the system ships, into the library named by the first argument.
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

set(WAYLAND_PROTOCOL_FILES
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
  ${WLR_PROTOCOLS_DIR}/unstable/wlr-layer-shell-unstable-v1.xml
  ${WLR_PROTOCOLS_DIR}/unstable/wlr-screencopy-unstable-v1.xml
  ${WLR_PROTOCOLS_DIR}/unstable/wlr-virtual-pointer-unstable-v1.xml
  ${WLR_PROTOCOLS_DIR}/unstable/wlr-output-management-unstable-v1.xml
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/kde-output-order-v1.xml
  # What the tests drive KWin with.
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/plasma-window-management.xml
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/kde-output-device-v2.xml
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/kde-output-management-v2.xml

  # GTK's shell extension, which GNOME's compositor offers; described here, as far as it is used.
  ${PROJECT_SOURCE_DIR}/toolkit/qt/gtk-shell.xml)

set(WAYLAND_GENERATED_DIR ${CMAKE_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${WAYLAND_GENERATED_DIR})
set(WAYLAND_GENERATED_SOURCES)
foreach(xml IN LISTS WAYLAND_PROTOCOL_FILES)
  get_filename_component(name ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${WAYLAND_GENERATED_DIR}/${name}-client.h ${WAYLAND_GENERATED_DIR}/${name}.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WAYLAND_GENERATED_DIR}/${name}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WAYLAND_GENERATED_DIR}/${name}.c
    DEPENDS ${xml}
    COMMENT "Generating Wayland code for ${name}"
    VERBATIM)
  list(APPEND WAYLAND_GENERATED_SOURCES ${WAYLAND_GENERATED_DIR}/${name}-client.h ${WAYLAND_GENERATED_DIR}/${name}.c)
endforeach()
# C, compiled as such: the generated code is plain tables of interfaces.
enable_language(C)
add_library(wayland_protocols STATIC ${WAYLAND_GENERATED_SOURCES})
target_include_directories(wayland_protocols PUBLIC ${WAYLAND_GENERATED_DIR})
target_link_libraries(wayland_protocols PUBLIC PkgConfig::WAYLAND)
