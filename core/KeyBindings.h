#pragma once

// The ride's rebindable keys, kept in the settings store: the gas key, the
// brake key and the pause key. The keys keep their meaning when the
// on-screen pedals are swapped. Each action also keeps its usual keys (the
// arrows, D and A, the shifts, P), except any that the player bound to
// another action.
// Escape always pauses and backs out, so it cannot be bound; neither can
// the keys the window keeps for itself.

#include <string>
#include <vector>

namespace cragway {

enum class KeyAction { Gas = 0, Brake = 1, Pause = 2 };

class KeyBindings {
 public:
  static constexpr KeyAction Actions[] = {KeyAction::Gas, KeyAction::Brake, KeyAction::Pause};

  // The stored integer key code of an action ("KeyGas", ...).
  static const char* StoreKey(KeyAction action);
  // The key the player bound, or the action's first usual key.
  static int Bound(KeyAction action);
  // Every key that works the action now: the bound key, then its usual ones
  // that no other action has been given.
  static std::vector<int> Keys(KeyAction action);
  // Whether a key can be bound (not Escape, the controller's B, Return, F11, a mouse button or none).
  static bool CanBind(int key);
  // Binds `key` to `action`, stored and saved at once; an action that had
  // it bound gets its first usual key back. False (nothing changes) when
  // the key cannot be bound.
  static bool Bind(KeyAction action, int key);
  // Every action back to its usual keys.
  static void Reset();

  // A key's name as keyboards print it ("A", "→", "Space", "Pad 3").
  static std::string KeyName(int key);

 private:
  static const std::vector<int>& Usual(KeyAction action);
};

}  // namespace cragway
