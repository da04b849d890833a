# What a program installed on a Unix desktop comes with: its man page (section 6, where
# Debian and the BSDs put demos and games), the licence as a Debian-style copyright file, the
# changelog, and on freedesktop.org desktops a menu entry with its icon.
#
# The man page and the changelog are installed gzip-compressed (-n: no name or time stamp in
# the header, so the same sources always give the same bytes), as Debian requires and every
# man reader accepts.

find_program(KELVORA_GZIP gzip REQUIRED)

configure_file(dist/kelvora.6.in ${PROJECT_BINARY_DIR}/dist/kelvora.6 @ONLY)

# The copyright file in Debian's machine-readable format, with the licence text taken from
# LICENSE, so there is one copy of it to keep right. Debian calls the MIT licence "Expat".
file(READ LICENSE licence_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence_text}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_body "${licence_text}")
string(REGEX REPLACE "\n+$" "" licence_body "${licence_body}")
string(REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
string(REPLACE "\n" "\n " licence_body "${licence_body}")
file(WRITE ${PROJECT_BINARY_DIR}/dist/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Kelvora

Files: *
Copyright: ${copyright_holders}
License: Expat
 ${licence_body}
")

set(compressed "")
foreach(source IN ITEMS ${PROJECT_BINARY_DIR}/dist/kelvora.6 ${PROJECT_SOURCE_DIR}/dist/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/dist/${name}.gz
        COMMAND ${KELVORA_GZIP} -9 -n -c ${source} > ${PROJECT_BINARY_DIR}/dist/${name}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/dist/${name}.gz)
endforeach()
add_custom_target(kelvora_desktop_files ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/dist/kelvora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT APPLE)
    install(FILES dist/kelvora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES dist/kelvora.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The installed program without the compilers' notes of their versions (the .comment
# section), which nothing reads at run time and which Debian's own packaging (dh_strip) takes
# out as well.
if(CMAKE_OBJCOPY)
    install(CODE "
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvora\"
            RESULT_VARIABLE removed)
        if(NOT removed EQUAL 0)
            message(FATAL_ERROR \"objcopy could not take the .comment section out of kelvora\")
        endif()")
endif()

# What the software centres list (AppStream's metainfo), beside the menu entry it launches.
if(NOT APPLE)
    install(FILES dist/invalid.kelvora.kelvora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
