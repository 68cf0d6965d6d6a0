#pragma once

// The leaderboard view and the friends panel, built in code: the menu's
// level summary and the ride's result panel each hold one view.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "menus/IKeyListener.h"

namespace cragway {

class LeaderboardScript;
class FriendsList;

namespace menu {

// Builds a leaderboard view filling `holder` (a rectangle with its size
// set): the tabs, the rows with their templates and the network status.
// The holder's LeaderboardScript (added when it has none) is wired to them.
LeaderboardScript* BuildLeaderboardView(engine::GameObject& holder);
// The same, keeping the view in `into`.
void BuildLeaderboardView(engine::GameObject& holder, engine::Ref<LeaderboardScript>& into);

// A dialog over `canvas` with the player's friends, an invite button and a
// close button (which, like Escape, hides it). Starts hidden.
engine::GameObject* BuildFriendsPanel(engine::GameObject& canvas);

}  // namespace menu

// Builds the leaderboard view on its object when it wakes (the ride's
// result panel places the view this way); put it before the object's
// LeaderboardScript so that the script wakes wired.
class LeaderboardView final : public engine::Component {
  ENGINE_COMPONENT(LeaderboardView)

  void Awake() override;
};

// Escape, Backspace or the controller's B button close the friends panel.
class FriendsPanelKeys final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(FriendsPanelKeys)

  bool OnKeyDown() override;
};

}  // namespace cragway
