#pragma once

#include <juce_core/juce_core.h>

// The running program's own executable, with every symbolic link on the way resolved, so that its
// folder is the one that really holds the program.
juce::File runningExecutableFile();
