# What `cmake --install` puts where, and the packages CPack makes of it:
#   cpack -G DEB  (a Linux build)  framepack_VERSION_amd64.deb, with its
#                 dependencies computed from the programs' shared libraries
#   cpack -G ZIP  (the MinGW build) framepack-VERSION-win64.zip, the .exe
#                 files with the README, the licence and the manuals as text
if(WIN32)
  set(FRAMEPACK_PROGRAM_DIR .)
  set(FRAMEPACK_DOC_DIR .)
  set(FRAMEPACK_MANUAL_DIR doc)
else()
  set(FRAMEPACK_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(FRAMEPACK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(FRAMEPACK_MANUAL_DIR ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The programs tools/CMakeLists.txt builds, each with its manual page.
get_property(FRAMEPACK_PROGRAMS GLOBAL PROPERTY FRAMEPACK_PROGRAMS)
install(TARGETS ${FRAMEPACK_PROGRAMS} RUNTIME DESTINATION ${FRAMEPACK_PROGRAM_DIR})

# Manual pages: compressed where man reads them, as text where it does not.
set(manuals_made)
foreach(manual ${FRAMEPACK_PROGRAMS})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${manual}.1)
  if(WIN32)
    set(made ${PROJECT_BINARY_DIR}/manuals/${manual}.txt)
    add_custom_command(OUTPUT ${made}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manuals
      COMMAND sh -c "groff -man -Tascii -P-c -P-b -P-o -P-u \"$0\" > \"$1\"" ${page} ${made}
      DEPENDS ${page} VERBATIM)
  else()
    set(made ${PROJECT_BINARY_DIR}/manuals/${manual}.1.gz)
    add_custom_command(OUTPUT ${made}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manuals
      COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${page} ${made}
      DEPENDS ${page} VERBATIM)
  endif()
  list(APPEND manuals_made ${made})
endforeach()
add_custom_target(manuals ALL DEPENDS ${manuals_made})
install(FILES ${manuals_made} DESTINATION ${FRAMEPACK_MANUAL_DIR})

if(WIN32)
  install(FILES README.md DESTINATION ${FRAMEPACK_DOC_DIR} RENAME README.txt)
  install(FILES LICENSE DESTINATION ${FRAMEPACK_DOC_DIR} RENAME LICENSE.txt)
else()
  # Debian's places: the licence as the copyright file, the changelog compressed.
  set(changelog ${PROJECT_BINARY_DIR}/manuals/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/manuals
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/docs/changelog ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog})
  install(FILES LICENSE DESTINATION ${FRAMEPACK_DOC_DIR} RENAME copyright)
  install(FILES ${changelog} DESTINATION ${FRAMEPACK_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME framepack)
set(CPACK_PACKAGE_VERSION ${FRAMEPACK_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "the framepack authors")
set(CPACK_PACKAGE_CONTACT "framepack authors <framepack@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts bitmap sequences and videos into frame files for small displays")
set(CPACK_PACKAGE_DESCRIPTION
  "framepack turns a numbered series of small greyscale bitmaps, or a stream of
frames, and a side-data file into one frame file: one fixed-size record per
frame, the picture quantized to four grey levels, followed by that frame's
slice of side data, ready to copy onto a small display device. Every failure
is reported and the exit status says whether the file is complete.
.
framepack-video converts an ordinary video, a picture or a numbered series of
pictures, sound included, with ffmpeg. frameview shows a frame file as a
contact sheet (PNG), an animation (GIF), a preview video with its sound as
the device plays it (MP4, WebM, Matroska, with ffmpeg) or a summary, and
exports its pictures (PGM or raw) and side data for other tools, exactly
back again. framepack-sample writes a sample sequence to try it on.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME framepack-${FRAMEPACK_VERSION_TEXT}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # framepack-video and the preview need ffmpeg; the converter does not.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
endif()
include(CPack)
