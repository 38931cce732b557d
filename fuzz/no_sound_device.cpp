// The sound-device layer of the fuzz build, which has no sound card and no SDL: every device
// fails to open, so a player or output asked to play through one stays silent. The fuzz targets
// pull frames from the player themselves and never open a device.
#include "audio/sound_device.h"

namespace qlt {

bool openSoundDevice(SoundDevice&, std::string& reason) {
  reason = "this build has no sound device";
  return false;
}

void closeSoundDevice(SoundDevice& device) { device.playing.store(false); }

bool playLooping(SoundDevice&) { return false; }

bool currentPosition(SoundDevice&, uint32_t&) { return false; }

bool restore(SoundDevice&) { return false; }

bool lockStretch(SoundDevice&, uint32_t, uint32_t, LockedStretch&) { return false; }

void unlockStretch(SoundDevice&, const LockedStretch&) {}

void setPlayCursor(SoundDevice&, uint32_t) {}

void loseBuffer(SoundDevice& device) { device.lost.store(true); }

}  // namespace qlt
