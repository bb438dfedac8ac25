# Installs the build into a scratch prefix and checks that every file lands in its usual place.
cmake_policy(VERSION 3.21)
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/vorlix share/applications/vorlix.desktop share/icons/hicolor/32x32/apps/vorlix.png
             share/icons/hicolor/48x48/apps/vorlix.png share/icons/hicolor/64x64/apps/vorlix.png
             share/icons/hicolor/128x128/apps/vorlix.png share/icons/hicolor/256x256/apps/vorlix.png
             share/metainfo/example.marbrin.Vorlix.metainfo.xml)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# KWin lets the program take screenshots only when its entry names the installed program.
file(READ ${prefix}/share/applications/vorlix.desktop entry)
foreach(line "Exec=${prefix}/bin/vorlix" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2")
  string(FIND "${entry}" "\n${line}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the installed desktop entry lacks the line ${line}:\n${entry}")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})

# Staged through DESTDIR, as packaging does: the files land under the staging folder, but the
# entry and the manifest name them where they will be once the package is installed. Every
# file is in the one default component; naming it gives this install a manifest of its own
# (install_manifest_Unspecified.txt), which no other test's install writes over.
set(stage ${BUILD}/install-check-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr --component Unspecified
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed: ${result}")
endif()
file(READ ${stage}/usr/share/applications/vorlix.desktop entry)
string(FIND "${entry}" "\nExec=/usr/bin/vorlix\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the staged desktop entry does not name /usr/bin/vorlix:\n${entry}")
endif()
file(STRINGS ${BUILD}/install_manifest_Unspecified.txt manifest)
foreach(line IN LISTS manifest)
  if(NOT line MATCHES "^/usr/")
    message(FATAL_ERROR "the install manifest names ${line}, not the installed place under /usr")
  endif()
endforeach()
if(NOT "/usr/share/applications/vorlix.desktop" IN_LIST manifest)
  message(FATAL_ERROR "the install manifest lacks the desktop entry:\n${manifest}")
endif()
file(REMOVE_RECURSE ${stage})
