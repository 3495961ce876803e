# The connection book, the exchange file and the import, with what they need outside this folder: the
# ICU text helpers and the Secret Service keyring (libsecret, no GTK).
target_sources(qv_core PRIVATE
  connections/book.cpp
  connections/exchange.cpp
  connections/import.cpp
  connections/operations.cpp
  connections/records.cpp
  connections/secrets.cpp
  core/unicode/text.cpp
  platform/secret_store.cpp
)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(QV_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(qv_core PRIVATE PkgConfig::QV_ICU PkgConfig::QV_LIBSECRET)
