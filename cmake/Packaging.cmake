# cpack -G ZIP on Windows: kelvora-<version>-win64.zip, one folder holding the program, the
# README and the licence.
# cpack -G DEB elsewhere: a Debian package of the demo, to Debian's own standards (lintian
# finds nothing in it): dependencies worked out by dpkg-shlibdeps from the libraries the
# program really links, a stripped binary, the man page, the menu entry, copyright and
# changelog.
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "Kelvora developers")
set(CPACK_PACKAGE_CONTACT "Kelvora developers <dev@kelvora.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Debian's rules for descriptions: a synopsis that is not a sentence (no article, no full
# stop), then paragraphs saying what the package is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated wireframe planetary system in OpenGL 3.3")
# Debian shows the description as it stands, so its lines are kept under 80 columns here.
set(CPACK_PACKAGE_DESCRIPTION "\
Kelvora shows a small planetary system as coloured wireframes in one window:
two suns circling each other, a planet on a tilted orbit that spins about its
own axis, two moons circling the planet in opposite directions, and an outer
planet.

The animation is steered from the keyboard (pause, single step, fixed or
real-time steps, faster and slower, back-face culling) and the program
reports the OpenGL implementation to the console. It is a small C++17
program built on GLFW, GLEW and OpenGL 3.3, meant to be read and learnt from.")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

# The browser version: a static site, its files at the top of the zip so that it unpacks
# straight into a web server's folder.
if(EMSCRIPTEN)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME kelvora-${PROJECT_VERSION}-web)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_STRIP_FILES OFF)
    include(CPack)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
