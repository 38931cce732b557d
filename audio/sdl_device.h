// The system's sound card through SDL2: the driver a program puts into its SoundDevice to be
// heard. A library of its own, so that only the programs that play aloud link SDL.
#pragma once

#include "audio/sound_device.h"

namespace qlt {

// Plays the device's buffer on the system's default output (SDL picks the sound system;
// SDL_AUDIODRIVER chooses another). A card that goes away is reopened, at most once a second,
// possibly on another card.
const SoundDriver& sdlDriver();

}  // namespace qlt
