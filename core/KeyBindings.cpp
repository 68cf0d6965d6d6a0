/*
 * Works out which keys drive each action from at most one stored key code per action. A missing
 * entry means the player has not chosen, and that is why the code asks HasKey before letting one
 * action claim a key from another. Bind and Reset write the entries and save them, Bound reads one
 * back and checks it again with CanBind, and Keys merges the bound key with the usual ones.
 */
#include "core/KeyBindings.h"

#include <algorithm>

#include "engine/input/KeyCode.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

namespace KeyCode = engine::KeyCode;
using engine::PlayerPrefs;

const char* KeyBindings::StoreKey(KeyAction action) {
  switch (action) {
    case KeyAction::Gas: return "KeyGas";
    case KeyAction::Brake: return "KeyBrake";
    case KeyAction::Pause: return "KeyPause";
  }
  // Reached only by a value outside the enumerators, as in Usual, which also falls back to gas.
  return "KeyGas";
}

// The order matters: Bound takes the front entry as the default, so no list may be empty.
const std::vector<int>& KeyBindings::Usual(KeyAction action) {
  // D and A beside the arrows, the shifts under the hands: the usual driving keys.
  static const std::vector<int> right = {KeyCode::RightArrow, KeyCode::D, KeyCode::UpArrow, KeyCode::RightShift};
  static const std::vector<int> left = {KeyCode::LeftArrow, KeyCode::A, KeyCode::DownArrow, KeyCode::LeftShift};
  static const std::vector<int> pause = {'p'};
  switch (action) {
    case KeyAction::Gas: return right;
    case KeyAction::Brake: return left;
    case KeyAction::Pause: return pause;
  }
  return right;
}

bool KeyBindings::CanBind(int key) {
  if (key <= KeyCode::None || key >= KeyCode::MaxKeyCode) return false;
  // Escape and the controller's B are back everywhere; Return chooses in the menus; F11 is the window's.
  if (key == KeyCode::Escape || key == KeyCode::JoystickButton1 || key == KeyCode::Return ||
      key == KeyCode::KeypadEnter || key == KeyCode::F11)
    return false;
  // Seven mouse button codes in a row are refused, Mouse0 to Mouse0 + 6.
  return key < KeyCode::Mouse0 || key > KeyCode::Mouse0 + 6;
}

int KeyBindings::Bound(KeyAction action) {
  // The stored number may be one that cannot be bound, so it is tested again on the way out.
  const int stored = PlayerPrefs::GetInt(StoreKey(action), KeyCode::None);
  return CanBind(stored) ? stored : Usual(action).front();
}

std::vector<int> KeyBindings::Keys(KeyAction action) {
  // Keys the player gave to the other actions.
  std::vector<int> taken;
  // Only stored choices count as taken. With brake bound to RightArrow and no gas entry, gas loses
  // RightArrow and gets D, UpArrow and RightShift.
  for (KeyAction other : Actions)
    if (other != action && PlayerPrefs::HasKey(StoreKey(other))) taken.push_back(Bound(other));
  auto free = [&](int k) { return std::find(taken.begin(), taken.end(), k) == taken.end(); };
  std::vector<int> keys;
  const int bound = Bound(action);
  if (free(bound)) keys.push_back(bound);
  for (int k : Usual(action))
    if (k != bound && free(k)) keys.push_back(k);
  return keys;
}

bool KeyBindings::Bind(KeyAction action, int key) {
  if (!CanBind(key)) return false;
  // Dropping the other action's entry keeps two stored entries from naming the same key. If brake
  // holds X and gas takes it, brake goes back to LeftArrow.
  for (KeyAction other : Actions)
    if (other != action && PlayerPrefs::HasKey(StoreKey(other)) && Bound(other) == key) PlayerPrefs::DeleteKey(StoreKey(other));
  PlayerPrefs::SetInt(StoreKey(action), key);
  PlayerPrefs::Save();
  return true;
}

void KeyBindings::Reset() {
  // Deleting, rather than storing the usual keys, leaves no action with a claim on a key.
  for (KeyAction a : Actions) PlayerPrefs::DeleteKey(StoreKey(a));
  PlayerPrefs::Save();
}

std::string KeyBindings::KeyName(int key) {
  if (key >= 'a' && key <= 'z') return std::string(1, static_cast<char>(key - 'a' + 'A'));
  if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
  // Codes 256 to 265 give "Num 0" to "Num 9".
  if (key >= 256 && key <= 265) return "Num " + std::to_string(key - 256);
  if (key >= KeyCode::F1 && key <= KeyCode::F1 + 14) return "F" + std::to_string(key - KeyCode::F1 + 1);
  if (key >= KeyCode::JoystickButton0 && key <= KeyCode::JoystickButton0 + 19)
    return "Pad " + std::to_string(key - KeyCode::JoystickButton0);
  switch (key) {
    case KeyCode::Backspace: return "Backspace";
    case KeyCode::Tab: return "Tab";
    case KeyCode::Pause: return "Pause";
    case KeyCode::Space: return "Space";
    case KeyCode::Delete: return "Delete";
    case KeyCode::UpArrow: return "\u2191";
    case KeyCode::DownArrow: return "\u2193";
    case KeyCode::RightArrow: return "\u2192";
    case KeyCode::LeftArrow: return "\u2190";
    case KeyCode::Insert: return "Insert";
    case KeyCode::Home: return "Home";
    case KeyCode::End: return "End";
    case KeyCode::PageUp: return "Page Up";
    case KeyCode::PageDown: return "Page Down";
    case KeyCode::RightShift: return "Right Shift";
    case KeyCode::LeftShift: return "Left Shift";
    case KeyCode::RightControl: return "Right Ctrl";
    case KeyCode::LeftControl: return "Left Ctrl";
    case KeyCode::RightAlt: return "Right Alt";
    case KeyCode::LeftAlt: return "Left Alt";
    case KeyCode::Menu: return "Menu";
    default: break;
  }
  // Printable ASCII that the cases above left over, such as ';', names itself.
  if (key > 32 && key < 127) return std::string(1, static_cast<char>(key));
  return "#" + std::to_string(key);
}

}  // namespace cragway
