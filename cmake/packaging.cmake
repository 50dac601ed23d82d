# Install rules and Debian packages (CPack's DEB generator). Four packages come
# out of one build:
#   lumetra        the program with everything it loads beside itself in the
#                  read-only program folder /usr/lib/lumetra, /usr/bin/lumetra,
#                  desktop entry, the test data file's MIME type, icons,
#                  metainfo, manual page and udev rule
#   libnivora1     the shared library with its version links
#   libnivora-dev  header, pkg-config file and the unversioned link
#   glosssim       the gloss meter simulator with its manual page
# scripts/build-packages.sh configures a build for the prefix /usr and runs
# cpack; the version of every package is the project's version.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(lumetra_program_dir lib/lumetra)
find_program(GZIP_PROGRAM gzip REQUIRED)

# Every package carries its copyright file and changelog in its doc folder.
# The changelog's entry follows the project version; its date honours
# SOURCE_DATE_EPOCH so that rebuilding the same version gives the same file.
string(TIMESTAMP packaging_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${packaging_dir}/changelog.in ${packaging_out}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c changelog > changelog.gz
  WORKING_DIRECTORY ${packaging_out}
  DEPENDS ${packaging_out}/changelog VERBATIM)
set(packaging_generated ${packaging_out}/changelog.gz)

# Manual pages are installed compressed, as Debian expects them.
foreach(page lumetra.1 glosssim.1)
  add_custom_command(OUTPUT ${packaging_out}/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${packaging_dir}/man/${page} > ${packaging_out}/${page}.gz
    DEPENDS ${packaging_dir}/man/${page} VERBATIM)
  list(APPEND packaging_generated ${packaging_out}/${page}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${packaging_generated})

function(package_docs component package)
  install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# ------------------------------------------------------------------ Nivora
install(TARGETS nivora
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT nivora NAMELINK_COMPONENT nivora_dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT nivora_dev)
install(FILES ${PROJECT_BINARY_DIR}/dll/nivora.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT nivora_dev)
package_docs(nivora libnivora1)
install(FILES ${packaging_dir}/libnivora1/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libnivora1 COMPONENT nivora)
package_docs(nivora_dev libnivora-dev)

# ------------------------------------------------------------------ glosssim
install(TARGETS glosssim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT glosssim)
install(FILES ${packaging_out}/glosssim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT glosssim)
package_docs(glosssim glosssim)

# ------------------------------------------------------------------ Lumetra
if(SUITE_WITH_QT)
  # The program folder is the build's program folder: what the build puts
  # beside the program (language modules, pictures, help, templates, the
  # empty standards database, whatever later work adds) is installed as it
  # is, read at install time. Left out: the program, installed as a target
  # below, and the configuration a run from the build folder writes there.
  # The packages come from a build folder of their own (build-deb), or, in
  # scripts/test.sh, are made from the release build before any test runs,
  # so nothing a run or a test leaves in build/bin gets into them.
  install(TARGETS lumetra RUNTIME DESTINATION ${lumetra_program_dir} COMPONENT lumetra)
  install(DIRECTORY ${LUMETRA_OUTPUT_DIR}/ DESTINATION ${lumetra_program_dir} COMPONENT lumetra
    PATTERN lumetra EXCLUDE
    PATTERN lumetra.ini EXCLUDE)
  # /usr/bin/lumetra starts it. The program finds its folder through the
  # resolved path of the running file, so a link is enough.
  file(MAKE_DIRECTORY ${packaging_out})
  file(CREATE_LINK ../${lumetra_program_dir}/lumetra ${packaging_out}/lumetra SYMBOLIC)
  install(FILES ${packaging_out}/lumetra DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lumetra)

  install(FILES ${packaging_dir}/desktop/com.kavelo.Lumetra.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT lumetra)
  install(FILES ${packaging_dir}/desktop/com.kavelo.Lumetra.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT lumetra)
  # The test data file's type (*.vkg); shared-mime-info's trigger adds it to
  # the system's database, desktop-file-utils' the entry's types to its cache.
  install(FILES ${packaging_dir}/mime/lumetra.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT lumetra)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT lumetra)
  install(FILES ${packaging_out}/lumetra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lumetra)
  # udev rules live under /usr/lib whatever the library folder is.
  install(FILES ${packaging_dir}/udev/60-lumetra.rules DESTINATION lib/udev/rules.d COMPONENT lumetra)
  package_docs(lumetra lumetra)
  # The README and the user guides in the doc folder. The guides stay in the
  # program folder, where Help -> Help Topics opens them (and where a system
  # that leaves out /usr/share/doc still has them): the doc folder links to
  # them, their pictures' folder too, so that their relative links work there.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumetra COMPONENT lumetra)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumetra/docs
    COMPONENT lumetra FILES_MATCHING PATTERN "*.png")
  set(doc_links ${packaging_out}/doc)
  file(MAKE_DIRECTORY ${doc_links})
  foreach(name English.html Chinese.html ChineseTW.html guide)
    file(CREATE_LINK ../../../${lumetra_program_dir}/${name} ${doc_links}/${name} SYMBOLIC)
    install(FILES ${doc_links}/${name} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumetra COMPONENT lumetra)
  endforeach()
  install(FILES ${packaging_dir}/lumetra/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME lumetra COMPONENT lumetra)
endif()

# ------------------------------------------------------------------ CPack
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME gloss-suite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavelo")
set(CPACK_PACKAGE_CONTACT "Gloss suite developers <gloss-suite@example.org>")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_COMPONENTS_ALL lumetra nivora nivora_dev glosssim)

set(CPACK_DEBIAN_LUMETRA_PACKAGE_NAME lumetra)
set(CPACK_DEBIAN_LUMETRA_PACKAGE_SECTION science)
# The Chinese user interface needs a CJK font; Qt's own dialogs speak the
# user's language with Qt's translations.
set(CPACK_DEBIAN_LUMETRA_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
# The standards library opens its database through Qt's SQL driver plugins,
# which no binary links (so shlibdeps cannot see them): SQLite always, the
# PostgreSQL driver for a library shared by several stations.
set(CPACK_DEBIAN_LUMETRA_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_LUMETRA_PACKAGE_SUGGESTS "libqt6sql6-psql")
set(CPACK_COMPONENT_LUMETRA_DESCRIPTION "gloss meter data management
Lumetra is the desktop program for a hand-held gloss meter that measures
specular gloss at 20, 60 and 85 degrees in gloss units (GU). It links the
meter over USB or Bluetooth serial, measures samples against a reference
standard with tolerance marks, statistics and a trend graph, keeps a library
of standards, reads and writes the meter's memory, saves and opens test data,
exports workbooks and prints reports.
.
The user interface is in Simplified Chinese, English and Traditional Chinese.
A udev rule gives the logged-in user access to the meter's USB serial port.")

set(CPACK_DEBIAN_NIVORA_PACKAGE_NAME libnivora1)
set(CPACK_DEBIAN_NIVORA_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # for the packages that hold a shared library
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_NIVORA_PACKAGE_CONTROL_EXTRA ${packaging_dir}/libnivora1/triggers)
set(CPACK_DEBIAN_NIVORA_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_NIVORA_DESCRIPTION "gloss meter instrument library
Nivora offers the operations of a hand-held gloss meter to other programs
through a flat C interface: link over USB or Bluetooth serial, measure,
calibrate, identify, read the instrument's memory into a list of standards,
edit that list and write standards into the instrument.
.
This package contains the shared library.")

set(CPACK_DEBIAN_NIVORA_DEV_PACKAGE_NAME libnivora-dev)
set(CPACK_DEBIAN_NIVORA_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_NIVORA_DEV_DEPENDS nivora)
set(CPACK_COMPONENT_NIVORA_DEV_DESCRIPTION "gloss meter instrument library - development files
Nivora offers the operations of a hand-held gloss meter to other programs
through a flat C interface.
.
This package contains the header nivora.h, the pkg-config file and the
link for building host programs (pkg-config --cflags --libs nivora).")

set(CPACK_DEBIAN_GLOSSSIM_PACKAGE_NAME glosssim)
set(CPACK_DEBIAN_GLOSSSIM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_GLOSSSIM_DESCRIPTION "gloss meter simulator on a pseudo-terminal
glosssim plays a hand-held gloss meter: it speaks the instrument's side of
the serial protocol on a pseudo-terminal, with configurable memory, readings
and faults, and can be steered at run time through a control socket.
.
It serves people who develop host programs for the meter and those who train
users without one.")

include(CPack)
