# Our own targets build warning-clean with these; JUCE's modules keep their own settings.
function(qtx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
