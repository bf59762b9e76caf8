# Run by CPack on the staged tree before it is packed: strips the programs
# as Debian's dh_strip does, so that neither debugging symbols nor the
# compiler's .comment and .note sections ship.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  execute_process(
    COMMAND "${CPACK_PELIDROME_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
