# make windows: the two programs with the README and licence, as a zip and
# as an installer (scripts/windows-package.sh, with NSIS).
install(FILES README.md LICENSE DESTINATION .)
