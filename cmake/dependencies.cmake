# Every package the build uses, found once, here. Each comes from Debian 12 (scripts/deps installs them);
# the folders' libraries link the ones they need by these names.
find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS json)
find_package(fmt 9 REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL 7.85 REQUIRED)  # CURLOPT_PROTOCOLS_STR
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)

find_package(PkgConfig REQUIRED)
# core: ICU (case mapping, IDNA, letters), libzip (the BI Publisher archives); query: RE2 (the report
# rewrite), ICU; oic: RE2 (lookup calls in an integration's expressions); files: uchardet (encoding
# detection).
pkg_check_modules(QV_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(QV_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(QV_RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(QV_UCHARDET REQUIRED IMPORTED_TARGET uchardet)
# metadata: libxlsxwriter (the XLSX export, in constant-memory mode).
pkg_check_modules(QV_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# platform only: the window (GTK 3, WebKitGTK 4.1), the main loop (GLib), the keyring (libsecret), and the
# page's compressed assets (brotli: decoded by the program, encoded by the build's embed_assets tool).
pkg_check_modules(QV_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
# platform only: EGL and the display connections that tell a software-rendered display (render_probe).
pkg_check_modules(QV_DISPLAY REQUIRED IMPORTED_TARGET egl x11 wayland-client)
pkg_check_modules(QV_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(QV_GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(QV_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(QV_BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(QV_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The local Oracle stand-ins: SQLite runs their SQL, OpenSSL makes their certificate.
  find_package(SQLite3 REQUIRED)
  find_package(OpenSSL REQUIRED)
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(QV_BUILD_TESTS OR QV_FUZZ)
  # A strict XML parser that is not ours: the workbook cell fuzz target reads the saved sheets with it.
  find_package(LibXml2 REQUIRED)
endif()
