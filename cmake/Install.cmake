# What `cmake --install` puts where a Linux system keeps it, as the Debian package lays it out: the
# program beside its update file in lib/qtx44-updater (it finds the file beside its real path), the
# support tool in bin with its bash completion, the udev rule, the desktop entry, the AppStream
# metainfo, the icon in hicolor and the manual pages.
set(QTX_PACKAGE_NAME qtx44-updater)
set(QTX_APP_ID io.github.qtx44updater.QTX44Updater)
set(QTX_UPDATE_FILE "" CACHE FILEPATH "The update file installed beside the program: one package carries one firmware release")
set(QTX_FIRMWARE_VERSION "" CACHE STRING "The firmware version the update file carries (1.02), for the metainfo's release")
set(QTX_PROJECT_URL "https://github.com/qtx44-updater/qtx44-updater" CACHE STRING
    "Where the project is published: the metainfo's home page, with the screenshots under its raw files")

set(desktop ${PROJECT_SOURCE_DIR}/App/Linux/desktop)
set(icons ${PROJECT_SOURCE_DIR}/App/Icon)

install(TARGETS QTXUpdateProgram RUNTIME DESTINATION lib/${QTX_PACKAGE_NAME})
install(TARGETS qtx-updtool RUNTIME DESTINATION bin)
install(FILES ${desktop}/${QTX_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${desktop}/qtx44-updater.1 ${desktop}/qtx-updtool.1 DESTINATION share/man/man1)
install(FILES ${desktop}/qtx-updtool.bash-completion DESTINATION share/bash-completion/completions RENAME qtx-updtool)
install(FILES ${icons}/qtx44-updater.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ${QTX_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${icons}/qtx44-updater-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${QTX_APP_ID}.png)
endforeach()

if(QTX_UPDATE_FILE)
  install(FILES ${QTX_UPDATE_FILE} DESTINATION lib/${QTX_PACKAGE_NAME} RENAME QTX-44_UP.upd)
endif()

# The metainfo names the firmware release it carries; a build without one installs none.
if(QTX_FIRMWARE_VERSION)
  string(TOUPPER "${QTX_VENDOR_ID_HEX}" QTX_VENDOR_ID_UPPER)
  string(TOUPPER "${QTX_PRODUCT_ID_HEX}" QTX_PRODUCT_ID_UPPER)
  # SOURCE_DATE_EPOCH, which dpkg-buildpackage sets from the changelog, makes the date reproducible.
  string(TIMESTAMP QTX_RELEASE_DATE "%Y-%m-%d" UTC)
  configure_file(${desktop}/${QTX_APP_ID}.metainfo.xml.in ${QTX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QTX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
endif()
