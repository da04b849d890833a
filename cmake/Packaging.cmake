# On Windows and in the browser there is nothing for CPack to do: script/package packs the
# installed files into a zip of the same bytes wherever it is made, which CPack's zips are
# not (their members come in the file system's order, dated in local time).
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
    return()
endif()

# The browser version is a static site: script/package --web packs its installed files.
if(EMSCRIPTEN)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
