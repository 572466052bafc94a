# One switch for AddressSanitizer and UndefinedBehaviorSanitizer.
option(VIMBO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VIMBO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12's vptr check reports a false type mismatch for Qt's functor slots
  # (the window's lambdas, at the first mouse press); clang's does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()

# ThreadSanitizer, for the measuring's workers (scripts/test.sh runs their
# tests under it). It keeps one table of file descriptors for the whole
# process, so programs whose workers have tables of their own
# (posix::UseOwnFileTable) show false races on descriptor numbers there.
option(VIMBO_TSAN "Build with ThreadSanitizer" OFF)
if(VIMBO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
