# Instrumented builds (both off by default).
#   QUORVEL_SANITIZE: everything built with AddressSanitizer and UBSan (scripts/sanitize).
#   QUORVEL_FUZZ: clang only; everything instrumented for libFuzzer as well, and the targets of
#                 fuzz/ are built (scripts/fuzz).
option(QUORVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUORVEL_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(QUORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUORVEL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # -fno-sanitize=function: clang 14 cannot emit its check data for coroutines split across
  # sections ("Cannot represent a difference across sections"). Undefined behaviour stops the
  # target as a crash does, so that the fuzzer keeps the input; the null check alone is
  # recoverable, for the one report of library code that scripts/sanitize.supp names
  # (scripts/fuzz halts on every other one).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -fsanitize-recover=null)
  add_link_options(-fsanitize=address,undefined)
elseif(QUORVEL_SANITIZE)
  # Every report stops the run (halt_on_error in scripts/sanitize); the null check alone is
  # recoverable so that scripts/sanitize.supp can name the one report of library code it takes.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fsanitize-recover=null)
  add_link_options(-fsanitize=address,undefined)
endif()
