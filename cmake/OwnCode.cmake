# Our own targets: warning-clean with these, and built with the tree's sanitizers. JUCE's modules
# keep their own settings and are not instrumented: every tree compiles them alike, so that a
# compiler cache builds them once for all three. (ThreadSanitizer still sees JUCE's locks, which it
# intercepts, but not its atomics: tests/hid/tsan-suppressions.txt names what it then reports.)
#
# The sanitizers' builds optimise a little less and keep line tables only: what their reports need,
# at a good part of the time it takes to compile the instrumented code.
function(qtx_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QTX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${QTX_SANITIZE} -fno-omit-frame-pointer -O1 -g1)
  endif()
endfunction()
