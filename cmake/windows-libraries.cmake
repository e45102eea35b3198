# frameview's libraries for the Windows build, which Debian does not ship
# for MinGW: zlib from Debian's MinGW package (libz-mingw-w64-dev), libpng
# and giflib compiled here from Debian's source packages, which
# `scripts/install-build-deps --windows` unpacks into .windows-sources/.
# They are static libraries of this build, built once per build folder, so
# frameview.exe needs no DLL.  Sets FRAMEPACK_WINDOWS_LIBRARIES when the
# sources are there; defines the targets PNG::PNG and GIF::GIF.
set(FRAMEPACK_WINDOWS_SOURCES ${PROJECT_SOURCE_DIR}/.windows-sources CACHE PATH
    "libpng and giflib sources for the Windows build (scripts/install-build-deps --windows)")
set(png_dir ${FRAMEPACK_WINDOWS_SOURCES}/libpng)
set(gif_dir ${FRAMEPACK_WINDOWS_SOURCES}/giflib)
set(ZLIB_USE_STATIC_LIBS ON)  # no zlib1.dll beside the .exe
find_package(ZLIB QUIET)
if(NOT EXISTS ${png_dir}/png.h OR NOT EXISTS ${gif_dir}/gif_lib.h OR NOT ZLIB_FOUND)
  set(FRAMEPACK_WINDOWS_LIBRARIES OFF)
  return()
endif()
set(FRAMEPACK_WINDOWS_LIBRARIES ON)
enable_language(C)

# libpng with its stock configuration, no processor-specific code.
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${PROJECT_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
add_library(framepack_libpng STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c ${png_dir}/pngpread.c
  ${png_dir}/pngread.c ${png_dir}/pngrio.c ${png_dir}/pngrtran.c ${png_dir}/pngrutil.c ${png_dir}/pngset.c
  ${png_dir}/pngtrans.c ${png_dir}/pngwio.c ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(framepack_libpng SYSTEM PUBLIC ${png_dir} ${PROJECT_BINARY_DIR}/libpng)
target_compile_definitions(framepack_libpng PRIVATE PNG_INTEL_SSE_OPT=0 PNG_ARM_NEON_OPT=0 PNG_MIPS_MSA_OPT=0
                                                    PNG_POWERPC_VSX_OPT=0)
target_link_libraries(framepack_libpng PUBLIC ZLIB::ZLIB)
add_library(PNG::PNG ALIAS framepack_libpng)

add_library(framepack_giflib STATIC
  ${gif_dir}/dgif_lib.c ${gif_dir}/egif_lib.c ${gif_dir}/gifalloc.c ${gif_dir}/gif_err.c ${gif_dir}/gif_font.c
  ${gif_dir}/gif_hash.c ${gif_dir}/openbsd-reallocarray.c ${gif_dir}/quantize.c)
target_include_directories(framepack_giflib SYSTEM PUBLIC ${gif_dir})
add_library(GIF::GIF ALIAS framepack_giflib)

# Their licences go into the zip beside framepack's.
install(FILES ${png_dir}/LICENSE DESTINATION . RENAME LICENSE-libpng.txt)
install(FILES ${gif_dir}/COPYING DESTINATION . RENAME LICENSE-giflib.txt)
install(FILES /usr/share/doc/libz-mingw-w64-dev/copyright DESTINATION . RENAME LICENSE-zlib.txt)
