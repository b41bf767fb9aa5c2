// Process entry: the framework's application main with our Application.
#include "app/Application.h"

START_JUCE_APPLICATION (Application)
