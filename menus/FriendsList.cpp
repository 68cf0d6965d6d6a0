/*
 * Shows the friends the online client currently holds as rows, and opens the share for
 * invitations. FriendsList subscribes to state changes while enabled, and each change rebuilds the
 * rows from scratch; FriendsListRow only carries the text references that Rebuild fills.
 */
#include "menus/FriendsList.h"

#include "engine/ui/Button.h"
#include "menus/TransformExtension.h"
#include "online/ServerManager.h"
#include "services/AudioManager.h"
#include "services/NativeShare.h"

using namespace engine;

namespace cragway {

ENGINE_REGISTER_COMPONENT(FriendsListRow)
ENGINE_REGISTER_COMPONENT(FriendsList)
ENGINE_REGISTER_COMPONENT(InviteButton)

void FriendsListRow::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("nick", nick);
  f.field("vehicles", vehicles);
  f.field("scores", scores);
}

void FriendsList::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("list", list);
  f.field("empty", empty);
  f.field("scrollPanel", scrollPanel);
  f.field("rowPrefab", rowPrefab);
}

void FriendsList::OnEnable() {
  if (!GameManager::HasInstance()) return;
  Ref<FriendsList> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->Rebuild();
  });
  Rebuild();
}

// Dropping the subscription stops the rebuilds while the list is hidden.
void FriendsList::OnDisable() { subscription_.reset(); }

void FriendsList::Rebuild() {
  // Old rows go first, even when no friends follow, so a rebuild neither doubles rows nor leaves
  // old ones.
  if (scrollPanel) TransformExtension::DestroyChildren(scrollPanel->transform());
  const std::optional<std::vector<Friend>> friends = ServerManager::Friends();
  // A missing list and an empty one look the same: both show the empty object.
  const bool any = friends && !friends->empty();
  if (list) list->SetActive(any);
  if (empty) empty->SetActive(!any);
  if (!any || !scrollPanel || !rowPrefab) return;
  for (const Friend& f : *friends) {
    GameObject* g = Instantiate(*rowPrefab, scrollPanel.get());
    g->transform().setLocalScale({1, 1, 1});
    // Shows the copy even when the prefab object itself is kept inactive.
    g->SetActive(true);
    if (auto* row = g->GetComponent<FriendsListRow>()) {
      if (row->nick) row->nick->setText(f.nick.value_or(""));
      if (row->vehicles) row->vehicles->setText(std::to_string(f.vehicles));
      if (row->scores) row->scores->setText(std::to_string(f.scores));
    }
  }
}

void InviteButton::Invite() {
  AudioManager::PlayClick();
  NativeShare::Invite();
}

void InviteButton::Awake() {
  if (auto* b = GetComponent<Button>()) {
    Ref<InviteButton> self(this);
    b->onClick.AddListener([self] {
      if (self) self->Invite();
    });
  }
}

}  // namespace cragway
