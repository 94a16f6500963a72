# Installation rules and packages.
#   Linux:   cmake --install, or cpack for a .tar.gz and a .deb
#   Windows: cpack in the cross build for a .zip
set(TINTARO_MAINTAINER "Tintaro team <tintaro-team@example.org>" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"")

if(WIN32)
  # One folder: the program writes its .ggr files beside itself.
  install(TARGETS tintaro RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  # tintaro.exe holds a static expat, whose licence asks for its notice to go
  # with every copy; the Windows stage puts expat's COPYING beside its library.
  get_filename_component(tintaro_expat_root "${EXPAT_LIBRARY}" DIRECTORY)
  get_filename_component(tintaro_expat_root "${tintaro_expat_root}" DIRECTORY)
  if(EXISTS "${tintaro_expat_root}/COPYING")
    install(FILES "${tintaro_expat_root}/COPYING" DESTINATION . RENAME LICENSE.expat)
  endif()
  # zlib, linked in statically as well, asks that its notice stay with it:
  # the one that opens the zlib.h the program was built with.
  file(READ "${ZLIB_INCLUDE_DIR}/zlib.h" tintaro_zlib_header LIMIT 4096)
  string(FIND "${tintaro_zlib_header}" "*/" tintaro_zlib_end)
  if(NOT tintaro_zlib_header MATCHES "^/\\*" OR tintaro_zlib_end LESS 0)
    message(FATAL_ERROR "${ZLIB_INCLUDE_DIR}/zlib.h does not open with its licence notice")
  endif()
  math(EXPR tintaro_zlib_end "${tintaro_zlib_end} - 2")
  string(SUBSTRING "${tintaro_zlib_header}" 2 ${tintaro_zlib_end} tintaro_zlib_notice)
  string(STRIP "${tintaro_zlib_notice}" tintaro_zlib_notice)
  file(WRITE "${PROJECT_BINARY_DIR}/LICENSE.zlib" "${tintaro_zlib_notice}\n")
  install(FILES "${PROJECT_BINARY_DIR}/LICENSE.zlib" DESTINATION .)
else()
  install(TARGETS tintaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Debian wants the manual page and the changelog compressed, without a
  # time stamp in the gzip header, so that builds are reproducible.
  find_program(TINTARO_GZIP gzip REQUIRED)
  set(packaging_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  set(compressed)
  foreach(pair "doc/tintaro.1|tintaro.1.gz" "doc/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${packaging_dir}/${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
      COMMAND ${TINTARO_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${packaging_dir}/${output}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND compressed ${packaging_dir}/${output})
  endforeach()
  add_custom_target(tintaro_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${packaging_dir}/tintaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The drawing the manual page's examples convert.
  install(FILES examples/sunset.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_PACKAGE_NAME tintaro)
set(CPACK_PACKAGE_VENDOR "Tintaro team")
set(CPACK_PACKAGE_CONTACT "${TINTARO_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export SVG gradients as GIMP gradient files")
set(CPACK_PACKAGE_DESCRIPTION
  "Tintaro reads the definitions block of an SVG drawing (.svg or .svgz), lists\nits gradients and writes each of them as a GIMP gradient file (.ggr).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tintaro-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  # The .deb puts the program where it was built to be installed, which it
  # knows (configure with -DCMAKE_INSTALL_PREFIX=/usr for a Debian package);
  # the .tar.gz is unpacked anywhere.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake.in ${PROJECT_BINARY_DIR}/CPackOptions.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackOptions.cmake)
  set(CPACK_PACKAGE_FILE_NAME tintaro-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TINTARO_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  find_program(TINTARO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TINTARO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libexpat1, zlib1g")
  endif()
endif()

include(CPack)
