#include "link/Setting.h"

// Resets the 32 platform records of the held image: all bytes zero except the
// cell number, index + 1. The rest of the image is left as it is.
void Settings::defaultSettings()
{
    for (std::size_t i = 0; i < platformCount; ++i)
        config.platforms[i] = defaultPlatformRecord (i);
}
