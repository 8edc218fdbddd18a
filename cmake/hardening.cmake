# Hardening for the build types that ship (Release, RelWithDebInfo), as Debian
# builds its own packages: fortified calls, stack protector and stack clash
# protection, control-flow protection on x86, a position-independent
# executable with full RELRO on ELF, and ASLR, DEP and high-entropy ASLR on
# Windows. Each flag is kept only when the compiler and the linker accept it,
# so that GCC, clang and MinGW-w64 each get what they support.
#
# Included from CMakeLists.txt when DORVANE_HARDEN is ON. Debug builds and the
# sanitizer and fuzz builds are left alone: the sanitizers check memory
# themselves, and do not intercept fortified calls such as __memcpy_chk or
# __read_chk, which would hide those calls from them.

if(DORVANE_SANITIZE OR DORVANE_FUZZ)
  message(STATUS "Hardening: off in a sanitizer or fuzz build")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
if(NOT CMAKE_VERSION VERSION_LESS 3.18)
  include(CheckLinkerFlag)
endif()

# The build types that ship; every flag below applies to them only.
set(dorvane_shipped "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>>")

# RESULT is true when the linker accepts FLAG (a LINKER: prefixed flag).
function(dorvane_check_linker_flag flag result)
  if(COMMAND check_linker_flag)
    check_linker_flag(CXX "${flag}" ${result})
  else()
    string(REPLACE "LINKER:" "-Wl," wl_flag "${flag}")
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_LINK_OPTIONS "${wl_flag}")
    check_cxx_source_compiles("int main() { return 0; }" ${result})
    cmake_pop_check_state()
  endif()
endfunction()

set(dorvane_hardening_compile)
set(dorvane_hardening_link)

# The stack protector goes on the link line too: MinGW-w64 links libssp only
# then.
foreach(flag -fstack-protector-strong -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "DORVANE_CXX_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    list(APPEND dorvane_hardening_compile ${flag})
  endif()
endforeach()
if(DORVANE_CXX_HAS_fstack_protector_strong)
  list(APPEND dorvane_hardening_link -fstack-protector-strong)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^([xX]86_64|AMD64|amd64|i[3-6]86|x86)$")
  check_cxx_compiler_flag(-fcf-protection DORVANE_CXX_HAS_fcf_protection)
  if(DORVANE_CXX_HAS_fcf_protection)
    list(APPEND dorvane_hardening_compile -fcf-protection)
  endif()
endif()

# Fortified calls: level 3 where the compiler has __builtin_dynamic_object_size
# and the C library knows the level (glibc 2.34 and later; MinGW-w64 stops at
# 2), else level 2. The test program must link: with MinGW-w64 the checking
# functions come from libssp, which the stack protector flag brings in.
set(dorvane_fortify_test [[
#include <cstdio>
#include <cstring>
#if defined(DORVANE_WANT_LEVEL_3)
#if !defined(__has_builtin)
#error no __has_builtin
#elif !__has_builtin(__builtin_dynamic_object_size)
#error no __builtin_dynamic_object_size
#endif
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL < 3
#error glibc caps the level below 3
#endif
#if defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL < 3
#error MinGW-w64 caps the level below 3
#endif
#endif
int main(int argc, char **argv) {
    char text[8];
    std::snprintf(text, sizeof text, "%s", argv[0]);
    std::memcpy(text, argv[0], static_cast<unsigned>(argc) % sizeof text);
    std::puts(text);
    return text[0];
}
]])
foreach(level 3 2)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level}")
  if(level EQUAL 3)
    string(APPEND CMAKE_REQUIRED_FLAGS " -DDORVANE_WANT_LEVEL_3")
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${dorvane_hardening_link})
  check_cxx_source_compiles("${dorvane_fortify_test}" DORVANE_CXX_HAS_FORTIFY_${level})
  cmake_pop_check_state()
  if(DORVANE_CXX_HAS_FORTIFY_${level})
    # A compiler that defines _FORTIFY_SOURCE itself would warn of a redefinition.
    list(APPEND dorvane_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level})
    break()
  endif()
endforeach()

if(WIN32)
  # ASLR (with 64-bit entropy) and DEP; recent binutils set them by default.
  foreach(flag --dynamicbase --nxcompat --high-entropy-va)
    string(MAKE_C_IDENTIFIER "DORVANE_LD_HAS${flag}" has_flag)
    dorvane_check_linker_flag("LINKER:${flag}" ${has_flag})
    if(${has_flag})
      list(APPEND dorvane_hardening_link "LINKER:${flag}")
    endif()
  endforeach()
else()
  # A position-independent executable, and the relocations read-only once
  # resolved, all at start-up.
  check_cxx_compiler_flag(-fPIE DORVANE_CXX_HAS_fPIE)
  dorvane_check_linker_flag(-pie DORVANE_LD_HAS_pie)
  if(DORVANE_CXX_HAS_fPIE AND DORVANE_LD_HAS_pie)
    list(APPEND dorvane_hardening_compile -fPIE)
    list(APPEND dorvane_hardening_link -pie)
  endif()
  foreach(flag relro now)
    dorvane_check_linker_flag("LINKER:-z,${flag}" DORVANE_LD_HAS_z_${flag})
    if(DORVANE_LD_HAS_z_${flag})
      list(APPEND dorvane_hardening_link "LINKER:-z,${flag}")
    endif()
  endforeach()
endif()

foreach(flag IN LISTS dorvane_hardening_compile)
  add_compile_options("$<${dorvane_shipped}:${flag}>")
endforeach()
foreach(flag IN LISTS dorvane_hardening_link)
  add_link_options("$<${dorvane_shipped}:${flag}>")
endforeach()
string(REPLACE ";" " " compile_text "${dorvane_hardening_compile}")
string(REPLACE ";" " " link_text "${dorvane_hardening_link}")
message(STATUS "Hardening (Release, RelWithDebInfo): ${compile_text}; link: ${link_text}")
