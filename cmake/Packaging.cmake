# cpack -G ZIP on Windows: kelvora-<version>-win64.zip, one folder holding the program, the
# README and the licence.
# cpack -G DEB elsewhere: a Debian package of the demo. Its dependencies are the runtime packages of
# the very GLFW and GLEW libraries it was linked against, looked up with dpkg at configure
# time, so the package is right for the release it was built on (libglew2.2 on Debian 12,
# libglew2.1 on older Ubuntus, and so on).
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "Kelvora developers")
set(CPACK_PACKAGE_CONTACT "Kelvora developers <dev@kelvora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

function(kelvora_owning_package library out)
    set(${out} "" PARENT_SCOPE)
    find_program(DPKG_QUERY dpkg-query)
    if(NOT DPKG_QUERY OR NOT library OR NOT EXISTS "${library}")
        return()
    endif()
    get_filename_component(real "${library}" REALPATH)
    execute_process(COMMAND ${DPKG_QUERY} --search "${real}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND owner MATCHES "^([^:,]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
endfunction()

# The -dev packages install the unversioned .so link; the runtime package owns what it
# points to.
get_target_property(glfw_library glfw LOCATION)
set(glew_library "${GLEW_SHARED_LIBRARY_RELEASE}")
if(NOT glew_library)
    set(glew_library "${GLEW_LIBRARY}")
endif()
kelvora_owning_package("${glfw_library}" glfw_package)
kelvora_owning_package("${glew_library}" glew_package)
if(glfw_package AND glew_package)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${glfw_package} (>= 3.2), ${glew_package}")
endif()

include(CPack)
