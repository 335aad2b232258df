# The device link's settings: the controller's USB ids. The core's header with the id table, and on
# Linux the udev rule that gives the desktop's user access to the controller, are generated from them.
set(QTX_VENDOR_ID "0x1209" CACHE STRING "USB vendor id of the controller: 0x and four hex digits")
set(QTX_PRODUCT_ID "0x000D" CACHE STRING "USB product id of the controller: 0x and four hex digits")
foreach(id QTX_VENDOR_ID QTX_PRODUCT_ID)
  if(NOT ${id} MATCHES "^0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "${id} must be 0x and four hex digits, not '${${id}}'")
  endif()
  string(SUBSTRING "${${id}}" 2 4 digits)
  string(TOLOWER "${digits}" ${id}_HEX)
endforeach()
