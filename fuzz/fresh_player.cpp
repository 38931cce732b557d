/*
 * Keeps one ModulePlayer in static, aligned storage, destroying the previous one before
 * placement-constructing the next on each call.
 */
#include "fuzz/fresh_player.h"

#include <new>

namespace qlt::fuzz {

namespace {

alignas(ModulePlayer) unsigned char storage[sizeof(ModulePlayer)];
ModulePlayer* current = nullptr;

}  // namespace

ModulePlayer& freshPlayer() {
  if (current != nullptr) current->~ModulePlayer();
  current = new (storage) ModulePlayer();
  return *current;
}

}  // namespace qlt::fuzz
