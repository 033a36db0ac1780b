# make deb: a Debian package of what make install puts under /usr, named
# mapsheet_<version>_<architecture>.deb, whose runtime dependencies dpkg-shlibdeps computes from the
# installed programs and plugin.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mapsheet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR mapsheet)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map sheets: digitizer-tablet capture and HP-GL pen-plotter output")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two console programs for map sheets. digitize registers a paper map sheet on a digitizer\n"
    "tablet by its four corners and captures points, lines and areas into record files as\n"
    "latitude and longitude, with a printer log. plotmap plots point records and area outlines\n"
    "from those files onto an HP-GL pen plotter or into a plot file. With tablet and plotter\n"
    "simulators, manual pages and a demo in /usr/share/mapsheet/examples.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mapsheet maintainers <maintainers@mapsheet.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
