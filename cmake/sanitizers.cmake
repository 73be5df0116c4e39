# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer over every target of the tree
# (the Linux build). Any report ends the program with a failure: there is no recovery. The test
# environment (sanitizer options, the system libraries' suppressions) is in tests/sanitizers.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "ZENTROVA_SANITIZE is for the Linux build")
endif()
# -O1 with line tables only: reports keep their source lines, and the tree builds and runs
# in a fraction of the time of a full optimised build with debug information.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -O1 -g1)
add_link_options(-fsanitize=address,undefined)
