# The Windows program as a zip (cpack -G ZIP in the Windows build folder): quillbox-cli-VERSION-win64.zip with
# quillbox-cli.exe, the table of the units that declare each class beside it (where the program looks for it),
# the README and the licence, in one folder of the same name.
install(TARGETS quillbox-cli RUNTIME DESTINATION .)
install(FILES "${QUILLBOX_CLASS_UNITS_FILE}" "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
        DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quillbox-cli)
set(CPACK_PACKAGE_VENDOR "The Quillbox authors")
set(CPACK_PACKAGE_FILE_NAME "quillbox-cli-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
