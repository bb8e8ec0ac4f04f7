# Installation (cmake --install, GNUInstallDirs) and the Debian package
# (cpack -G DEB from a Release build). What goes where:
#   bin/                          tessaline, tessaline-run
#   share/tessaline/              the firmware the build makes, its linker maps,
#                                 diskdefs, and default-machine.xml (the machine
#                                 a new per-user directory starts from)
#   share/doc/tessaline/          README.md, docs/, copyright, changelog.gz
#   share/man/man1/               tessaline.1.gz, tessaline-run.1.gz
#   share/applications/           the desktop entry
#   share/metainfo/               the AppStream metadata
#   share/icons/hicolor/scalable/apps/  the application icon
#
# Firmware is picked up from the variables firmware/CMakeLists.txt sets, each
# when it is defined: TESS_MONITOR_ROM, TESS_DEMO_DISK, TESS_CPM_DISK,
# TESS_CPM_DATA_DISK (images), TESS_CPM_SYMBOLS (cpm.noi, beside cpm.img), TESS_CPM_DISKDEFS (cpmtools' diskdefs file,
# installed as "diskdefs"; without it firmware/cpm/diskdefs when the source
# tree has one) and TESS_FIRMWARE_SYMBOLS (a list of symbol or map
# files). The monitor's and the demo program's linker maps are taken from
# beside the monitor ROM when the build made them.
include(GNUInstallDirs)

set(TESS_PACKAGE_MAINTAINER "Tessaline maintainers <tessaline@example.org>"
    CACHE STRING "Maintainer of the Debian package (name <address>)")
set(TESS_SCREENSHOT_URL "https://tessaline.org/screenshots"
    CACHE STRING "Where the screenshots of docs/screenshots/ are published, for the AppStream metadata")

set(tess_app_id org.tessaline.Tessaline)
set(tess_firmware_dir ${CMAKE_INSTALL_DATADIR}/tessaline)
set(tess_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaline)
set(tess_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(tess_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${tess_out})

# --- the programs
foreach(program tessaline tessaline-run)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# An installed tessaline finds its firmware from where it lies.
if(TARGET tessaline)
  file(RELATIVE_PATH tess_firmware_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tessaline)
  target_compile_definitions(tessaline PRIVATE TESS_FIRMWARE_FROM_BINDIR="${tess_firmware_from_bindir}")
endif()

# --- the firmware
foreach(image TESS_MONITOR_ROM TESS_DEMO_DISK TESS_CPM_DISK TESS_CPM_DATA_DISK TESS_CPM_SYMBOLS)
  if(DEFINED ${image})
    install(FILES ${${image}} DESTINATION ${tess_firmware_dir})
  endif()
endforeach()
if(DEFINED TESS_CPM_DISKDEFS)
  install(FILES ${TESS_CPM_DISKDEFS} DESTINATION ${tess_firmware_dir} RENAME diskdefs)
elseif(EXISTS ${PROJECT_SOURCE_DIR}/firmware/cpm/diskdefs)
  install(FILES ${PROJECT_SOURCE_DIR}/firmware/cpm/diskdefs DESTINATION ${tess_firmware_dir})
endif()
if(DEFINED TESS_FIRMWARE_SYMBOLS)
  install(FILES ${TESS_FIRMWARE_SYMBOLS} DESTINATION ${tess_firmware_dir})
endif()
if(DEFINED TESS_MONITOR_ROM)
  get_filename_component(tess_firmware_build_dir ${TESS_MONITOR_ROM} DIRECTORY)
  install(FILES ${tess_firmware_build_dir}/monitor.noi ${tess_firmware_build_dir}/monitor.map ${tess_firmware_build_dir}/demo-program.map
          DESTINATION ${tess_firmware_dir} OPTIONAL)

  # The default machine is the one scripts/default-machine writes for run/.
  set(default_machine ${tess_out}/default-machine.xml)
  add_custom_command(
    OUTPUT ${default_machine}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/scripts/default-machine
            -DFIRMWARE_DIR=${tess_firmware_build_dir} -DWORK_DIR=${tess_out}/default-machine
            -DOUTPUT=${default_machine} -P ${tess_packaging}/Default_Machine.cmake
    DEPENDS firmware ${PROJECT_SOURCE_DIR}/scripts/default-machine ${tess_packaging}/Default_Machine.cmake
    COMMENT "Writing the installed default machine"
    VERBATIM)
  add_custom_target(tess_default_machine ALL DEPENDS ${default_machine})
  install(FILES ${default_machine} DESTINATION ${tess_firmware_dir})
endif()

# --- desktop entry, AppStream metadata, icon
configure_file(${tess_packaging}/${tess_app_id}.metainfo.xml.in ${tess_out}/${tess_app_id}.metainfo.xml @ONLY)
install(FILES ${tess_packaging}/${tess_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tess_out}/${tess_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${tess_packaging}/${tess_app_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# --- documentation
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tess_packaging}/copyright DESTINATION ${tess_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${tess_doc_dir}/docs)

# --- compressed as Debian wants them: the manual pages and the changelog.
# tessaline-run's page is made from its --help by help2man, so it always
# shows the options the program has; tessaline's is written by hand. The
# sanitizer build is for tests, never installed: its runner is not run here.
find_program(TESS_GZIP gzip)
find_program(TESS_HELP2MAN help2man)
configure_file(${tess_packaging}/tessaline.1 ${tess_out}/tessaline.1 @ONLY)
configure_file(${tess_packaging}/changelog.in ${tess_out}/changelog @ONLY)
set(tess_compressed ${tess_out}/tessaline.1.gz ${tess_out}/changelog.gz)
add_custom_command(
  OUTPUT ${tess_out}/tessaline.1.gz
  COMMAND ${TESS_GZIP} -9nf -k tessaline.1
  WORKING_DIRECTORY ${tess_out}
  DEPENDS ${tess_out}/tessaline.1
  VERBATIM)
add_custom_command(
  OUTPUT ${tess_out}/changelog.gz
  COMMAND ${TESS_GZIP} -9nf -k changelog
  WORKING_DIRECTORY ${tess_out}
  DEPENDS ${tess_out}/changelog
  VERBATIM)
if(TESS_HELP2MAN AND TARGET tessaline-run AND NOT TESS_SANITIZE)
  add_custom_command(
    OUTPUT ${tess_out}/tessaline-run.1.gz
    COMMAND ${TESS_HELP2MAN} --no-info --no-discard-stderr --section=1 "--source=Tessaline ${PROJECT_VERSION}"
            "--name=run the Tessaline Z180 board without a window" --include=${tess_packaging}/tessaline-run.h2m
            --output=tessaline-run.1 $<TARGET_FILE:tessaline-run>
    COMMAND ${TESS_GZIP} -9nf -k tessaline-run.1
    WORKING_DIRECTORY ${tess_out}
    DEPENDS tessaline-run ${tess_packaging}/tessaline-run.h2m
    COMMENT "Writing the manual page of tessaline-run"
    VERBATIM)
  list(APPEND tess_compressed ${tess_out}/tessaline-run.1.gz)
elseif(TARGET tessaline-run AND NOT TESS_SANITIZE)
  message(WARNING "help2man not found: tessaline-run's manual page is not made (run scripts/setup)")
endif()
add_custom_target(tess_packaging_files ALL DEPENDS ${tess_compressed})
install(FILES ${tess_out}/changelog.gz DESTINATION ${tess_doc_dir})
list(REMOVE_ITEM tess_compressed ${tess_out}/changelog.gz)
install(FILES ${tess_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- the Debian package
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR "The Tessaline authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TESS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of a Z180 single-board computer")
# Lines of the extended description as dpkg shows them (under 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Tessaline emulates a small single-board computer built around the Zilog"
       "Z180: a Z80-compatible processor with an on-chip MMU, two serial channels,"
       "two timers and DMA, a VT52/ANSI console terminal, a WD1770-style floppy"
       "disk controller with two image-backed drives, a boot ROM and up to 1 MB"
       "of RAM."
       "."
       "The package holds the desktop program tessaline, with the bundled boot"
       "ROM monitor and demo disk, a debugger and memory and register views, and"
       "tessaline-run, which runs the same machine without a window for scripts"
       "and firmware test suites.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries dpkg-shlibdeps finds: Qt's platform plugins (the
# window cannot open without them) and the terminal's font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
