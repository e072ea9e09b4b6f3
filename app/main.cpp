/*
 * Gives the program its entry point, which runs the JUCE application class.
 */
#include "app/Main.h"

START_JUCE_APPLICATION (weightPlatformApp)
