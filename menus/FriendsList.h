#pragma once

// The player's friends as the online service last sent them, one row each
// with the friend's counts of vehicles and scores, and the invite button
// that hands the player's invitation link to the desktop's share.

#include "core/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"

namespace cragway {

class FriendsListRow final : public engine::Component {
  ENGINE_COMPONENT(FriendsListRow)

  engine::Ref<engine::Text> nick, vehicles, scores;

  void Reflect(engine::Fields& f) override;
};

class FriendsList final : public engine::Component {
  ENGINE_COMPONENT(FriendsList)

  engine::Ref<engine::GameObject> list;         // shown when there are friends
  engine::Ref<engine::GameObject> empty;        // shown when there are none
  engine::Ref<engine::GameObject> scrollPanel;  // parent of the rows
  engine::Ref<engine::GameObject> rowPrefab;    // carries a FriendsListRow

  // Builds the rows from the online client's friends.
  void Rebuild();

  void Reflect(engine::Fields& f) override;
  // While shown the list follows the game state's changes. It is also
  // built when it is shown, so that it never shows an older list.
  void OnEnable() override;
  void OnDisable() override;

 private:
  GameManager::StateChangedSubscription subscription_;
};

class InviteButton final : public engine::Component {
  ENGINE_COMPONENT(InviteButton)

  // The desktop's share of the player's invitation link.
  void Invite();

  // Wires the button on the same object.
  void Awake() override;
};

}  // namespace cragway
