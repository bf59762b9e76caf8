# Debian's usual hardening (dpkg-buildflags with hardening=+all) for the
# programs as packaged: fortified libc calls, stack protector, format
# checks, position-independent executables, read-only relocations bound at
# start. Not for the sanitizer and fuzzer builds, which bring their own
# instrumentation, nor for Windows.
include(CheckPIESupported)

function(pelidrome_harden)
  if(WIN32 OR PELIDROME_SANITIZE OR PELIDROME_FUZZ)
    return()
  endif()
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
  # Fortification needs the optimizer; a Debug build does without it.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endfunction()
