# The Debian package, vimbo-color_<version>_amd64.deb, made by CPack from
# the install rules: both programs in /usr/bin, stripped, with their debug
# symbols in vimbo-color-dbgsym_<version>_amd64.ddeb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vimbo-color)
set(CPACK_PACKAGE_VERSION ${VIMBO_VERSION})
set(CPACK_PACKAGE_VENDOR Vimbo)
set(CPACK_PACKAGE_CONTACT "Vimbo <${VIMBO_SUPPORT_MAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML colour codes and image tags on the clipboard")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vimbo Color is a small resident utility for people who write Web pages by
hand. Three sliders set red, green and blue, and every committed change puts
the colour code on the clipboard in one of four wrappings. JPEG, GIF and BMP
files dragged onto its list become link-and-image snippets whose WIDTH and
HEIGHT fit a 200 by 200 box.

The terminal tool vimbo-tags prints the same texts for any number of files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VIMBO_DOWNLOAD_URL})
# Libraries as dpkg-shlibdeps finds them in the programs; the fonts, Qt's
# own Japanese texts and the XCB library of vimbo-tags' pick (loaded for a
# pick only) are read at run time, so no program's library list names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n, libxcb1")
# Wayland sessions: Qt's platform plugin for them, and wl-copy, which holds
# the text of vimbo-tags --copy there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, wl-clipboard")
# CPack splits the debug symbols off the programs and strips them itself
# (stripping at install time would leave it nothing to split).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what the install rules name, none of the build's own folders.
set(CPACK_SOURCE_IGNORE_FILES "/build" "/dist/" "/\\\\.git/")
include(CPack)
