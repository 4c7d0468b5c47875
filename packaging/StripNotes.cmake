# Run by CPack on the staged files, after CPACK_STRIP_FILES has stripped the
# programs of their symbols: also drops the .comment and .note sections (the
# compiler's version strings), as Debian's own packaging tools do.
# Each package's files are staged in a folder of its own component.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*"
     "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VELLOMAR_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
