# Installs the build BUILD_DIR into the fresh folder PREFIX and checks what arrived: the
# executable, the desktop entry (in which desktop-file-validate finds nothing, not even a hint,
# with the keys a desktop starts the application by) and the icon under the entry's icon name.
# A build over the tests' placeholder page (PLACEHOLDER) installs nothing and says why.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(PLACEHOLDER)
    if(status EQUAL 0 OR EXISTS ${PREFIX}/bin/brindle
       OR NOT output MATCHES "\n +This build embeds the tests' placeholder page, not the page: build it in [^\n]* with `scripts/install-deps && scripts/node-env ui/node_modules/\\.bin/vite build ui`, configure again and build\n")
        message(FATAL_ERROR "an install over the placeholder page was not refused: ${output}")
    endif()
    return()
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${output}")
endif()

set(entry ${PREFIX}/share/applications/com.ambervale.app.desktop)
foreach(file bin/brindle share/applications/com.ambervale.app.desktop
             share/icons/hicolor/128x128/apps/com.ambervale.app.png)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
execute_process(COMMAND test -x ${PREFIX}/bin/brindle RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "bin/brindle is not executable")
endif()

execute_process(COMMAND desktop-file-validate ${entry}
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR report MATCHES "(error|warning|hint):")
    message(FATAL_ERROR "desktop-file-validate: ${report}")
endif()

file(READ ${entry} text)
string(CONCAT expected
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Brindle\n"
    "Comment=Brindle — reclaim disk space on developer machines\n"
    "Exec=brindle\n"
    "Icon=com.ambervale.app\n"
    "Categories=System;Filesystem;\n"
    "StartupNotify=false\n"
    "Actions=open;quit;\n"
    "\n"
    "[Desktop Action open]\n"
    "Name=Open Brindle\n"
    "Exec=brindle --open\n"
    "\n"
    "[Desktop Action quit]\n"
    "Name=Quit\n"
    "Exec=brindle --quit\n")
if(NOT text STREQUAL expected)
    message(FATAL_ERROR "the desktop entry reads:\n${text}\nexpected:\n${expected}")
endif()

# The icon is a 128 × 128 PNG: its signature, then the header's width and height.
file(READ ${PREFIX}/share/icons/hicolor/128x128/apps/com.ambervale.app.png header
     LIMIT 24 HEX)
if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000008000000080")
    message(FATAL_ERROR "the icon is no 128 x 128 PNG: ${header}")
endif()
