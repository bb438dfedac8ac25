# Installs the build as a package would (DESTDIR, prefix /usr) and composes the software
# centres' catalogue from that tree: the program must be in it, with its icons.
set(tree ${BUILD}/appstream-check/tree)
set(out ${BUILD}/appstream-check/out)
file(REMOVE_RECURSE ${BUILD}/appstream-check)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${tree} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed: ${result}")
endif()
execute_process(COMMAND appstreamcli compose --no-net --no-color --print-report=full --result-root=${out}
                        --origin=vorlix ${tree}
                RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
# Errors drop the program from the catalogue; warnings are what a software centre's
# maintainers would ask to have mended.
if(NOT result EQUAL 0 OR report MATCHES "\n *[EW]: ")
  message(FATAL_ERROR "appstreamcli compose did not accept the install tree (${result}):\n${report}")
endif()
file(GLOB catalogue ${out}/usr/share/swcatalog/xml/*.xml.gz)
if(NOT catalogue)
  message(FATAL_ERROR "appstreamcli compose wrote no catalogue:\n${report}")
endif()
foreach(size 64x64 128x128)
  if(NOT EXISTS ${out}/usr/share/swcatalog/icons/vorlix/${size}/example.marbrin.Vorlix.png)
    message(FATAL_ERROR "the catalogue has no ${size} icon of the program:\n${report}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BUILD}/appstream-check)
