/*
 * Shows the board of one level and scope and keeps it in step with ServerManager. Changes of
 * level, scope or language, and a retry, lead to ShowLeaderboard, which fetches the client's
 * current board and passes it to OnStatusChanged. The client's status event ends in that same
 * method, which clears the rows and then either builds new ones or shows the network status. The
 * level and scope setters load nothing until Start has set started_, so both can be set first.
 * Each rebuild raises rowsGeneration_, by which a waiting scroll coroutine sees that its rows are
 * gone.
 */
#include "menus/LeaderboardScript.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/PlayerPrefsHelper.h"
#include "engine/core/Application.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Texture.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/ScrollRect.h"
#include "menus/LeaderboardRowScript.h"
#include "menus/PurchaseAlert.h"
#include "menus/TransformExtension.h"
#include "online/ServerManager.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

ENGINE_REGISTER_COMPONENT(LeaderboardScript)

namespace {

bool IsScope(const std::string& s) {
  return s == LeaderboardScript::kFriends || s == LeaderboardScript::kCountry || s == LeaderboardScript::kGlobal;
}

// A country code from the service names a file only when it is two letters.
bool IsCountryCode(const std::string& code) {
  // The casts matter because isalpha is undefined for negative char values, which bytes outside
  // ASCII can have.
  return code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
         std::isalpha(static_cast<unsigned char>(code[1]));
}

void SetVisible(Animator* a, bool visible, bool failed) {
  if (!a) return;
  a->SetBool("Visible", visible);
  // Failed is written only while the status is shown; hiding leaves its last value.
  if (visible) a->SetBool("Failed", failed);
}

}  // namespace

void LeaderboardScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("rowPrefab", rowPrefab);
  f.field("invitePrefab", invitePrefab);
  f.field("tabsPanel", tabsPanel);
  f.field("networkStatusAnimator", networkStatusAnimator);
  f.field("contents", contents);
  f.field("countryTab", countryTab);
  f.field("countryFlag", countryFlag);
  f.field("countryCode", countryCode);
  f.field("tabFriends", tabFriends);
  f.field("tabCountry", tabCountry);
  f.field("tabGlobal", tabGlobal);
  f.field("tabCountryTextSelectedOutline", tabCountryTextSelectedOutline);
  f.field("tabCountryTextGreyscaleOutline", tabCountryTextGreyscaleOutline);
  f.field("greyscaleMaterial", greyscaleMaterial);
  f.field("defaultFlag", defaultFlag);
}

std::string LeaderboardScript::preferredScope() {
  const std::string stored = PlayerPrefs::GetString(PlayerPrefsKeys::LeaderboardScope, kFriends);
  // A stored value that is none of the three scopes falls back to friends.
  return IsScope(stored) ? stored : kFriends;
}

void LeaderboardScript::Awake() {
  LocalizedBehaviour::Awake();
  Subscribe();
  // Uses setScope, not SetScope, so that restoring the choice neither saves it again nor plays a
  // click. As started_ is still false, this only styles the tabs.
  setScope(preferredScope());
  if (GameManager::HasInstance())
    if (auto country = GameManager::playerCountry(); country && !country->empty()) ShowFlag(*country);
}

void LeaderboardScript::Start() {
  started_ = true;
  ShowLeaderboard();
}

void LeaderboardScript::OnDestroy() {
  Unsubscribe();
  LocalizedBehaviour::OnDestroy();
}

void LeaderboardScript::OnLanguageChanged(LanguageService&) {
  // Rows take their localized texts when they are filled, so a new language needs them built
  // again.
  if (started_) ShowLeaderboard();
}

void LeaderboardScript::Subscribe() {
  ServerManager* client = ServerManager::instance();
  // With no client yet, subscribedTo_ stays empty, and ShowLeaderboard subscribes later when it
  // finds one.
  if (!client) return;
  subscribedTo_ = client;
  Ref<LeaderboardScript> self(this);
  statusSubscription_ = client->leaderboardStatusChanged.AddListener([self](const Leaderboard& b) {
    if (self) self->OnStatusChanged(b);
  });
  // The country becomes known with the service's start answer.
  if (!GameManager::HasInstance() || !GameManager::playerCountry())
    configurationSubscription_ = client->remoteConfigurationLoaded.AddListener([self] {
      if (!self) return;
      if (auto country = GameManager::playerCountry(); country && !country->empty()) self->ShowFlag(*country);
    });
}

void LeaderboardScript::Unsubscribe() {
  // If the client is already gone the cast gives null and the ids are just dropped. Zero means not
  // subscribed, so a second call does nothing.
  if (auto* client = dynamic_cast<ServerManager*>(subscribedTo_.get())) {
    if (statusSubscription_) client->leaderboardStatusChanged.RemoveListener(statusSubscription_);
    if (configurationSubscription_) client->remoteConfigurationLoaded.RemoveListener(configurationSubscription_);
  }
  statusSubscription_ = 0;
  configurationSubscription_ = 0;
  subscribedTo_.reset();
}

void LeaderboardScript::setLevel(const std::string& level) {
  _level = level;
  if (started_) ShowLeaderboard();
}

// Applies a scope without checking, saving or sound; SetScope adds those for a choice made by the
// player.
void LeaderboardScript::setScope(const std::string& scope) {
  _scope = scope;
  StyleTabs();
  if (started_) ShowLeaderboard();
}

void LeaderboardScript::SetScope(const std::string& scope) {
  if (!IsScope(scope)) return;
  setScope(scope);
  PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, scope);
  PlayerPrefs::Save();
  AudioManager::PlayClick();
}

void LeaderboardScript::StyleTabs() {
  auto style = [&](Image* tab, const char* scope) {
    // The selected tab drops the greyscale material and the other two take it. The scope is a
    // std::string, so this compares text, not pointers.
    if (tab) tab->material = _scope == scope ? nullptr : greyscaleMaterial;
  };
  style(tabFriends.get(), kFriends);
  style(tabCountry.get(), kCountry);
  style(tabGlobal.get(), kGlobal);
  const bool country = _scope == kCountry;
  if (Outline* o = tabCountryTextSelectedOutline.get()) o->setEnabled(country);
  if (Outline* o = tabCountryTextGreyscaleOutline.get()) o->setEnabled(!country);
}

void LeaderboardScript::Retry() {
  AudioManager::PlayClick();
  ShowLeaderboard();
}

void LeaderboardScript::ShowLeaderboard() {
  if (_level.empty() || _scope.empty()) return;
  ServerManager* client = ServerManager::instance();
  if (!client) {
    // No online client in this run: the board cannot come.
    if (contents) TransformExtension::DestroyChildren(contents->transform());
    SetVisible(networkStatusAnimator.get(), true, true);
    return;
  }
  // The client may have appeared, or been replaced, since the last subscription. Moving the
  // listeners before asking for the board lets its later status changes reach this view.
  if (subscribedTo_.get() != client) {
    Unsubscribe();
    Subscribe();
  }
  OnStatusChanged(client->GetLeaderboard(_level, _scope));
}

void LeaderboardScript::OnStatusChanged(const Leaderboard& board) {
  // The event reports every board the client handles. If the player moves from friends to country
  // during a load, the late friends answer no longer matches _scope and is dropped here.
  if (board.level != _level || board.scope != _scope) return;
  // Makes any ScrollToOwnRow still waiting for its frame give up, since its rows are about to be
  // destroyed.
  ++rowsGeneration_;
  if (contents) {
    TransformExtension::DestroyChildren(contents->transform());
    // A new board starts at its top.
    if (auto* rt = contents->GetComponent<RectTransform>()) rt->setAnchoredPosition({rt->anchoredPosition().x, 0});
    // Leftover scroll movement would otherwise carry the new board away from its top.
    if (GameObject* viewport = contents->parent())
      if (auto* scroll = viewport->GetComponent<ScrollRect>()) scroll->StopMovement();
  }
  switch (board.status) {
    case Leaderboard::Status::Ready: {
      if (contents && rowPrefab && board.rows) {
        for (const Leaderboard::Row& row : *board.rows) {
          GameObject* g = Instantiate(*rowPrefab, contents.get());
          g->transform().setLocalScale({1, 1, 1});
          g->SetActive(true);
          if (auto* r = g->GetComponent<LeaderboardRowScript>()) {
            // The level goes in before setRow, which needs it to find the ghost raced on this
            // level.
            r->level = _level;
            r->setRow(row);
          }
        }
      }
      const bool hasInvite = GameManager::HasInstance() && GameManager::invite() && !GameManager::invite()->empty();
      // The invite row is added after the board's rows, so it comes last. It needs an invite from
      // the service and is left out on Android TV.
      if (_scope == kFriends && !GameServices::device().isAndroidTV() && hasInvite && contents && invitePrefab) {
        GameObject* g = Instantiate(*invitePrefab, contents.get());
        g->transform().setLocalScale({1, 1, 1});
        // Signed in, the row only invites.
        if (GameObject* signIn = g->FindChild("Sign In")) signIn->SetActive(!ServerManager::IsLoggedIn());
        g->SetActive(true);
      }
      // A board without its country is the player's own country's.
      if (_scope == kCountry) {
        std::optional<std::string> country = board.country;
        if ((!country || country->empty()) && GameManager::HasInstance()) country = GameManager::playerCountry();
        // When neither the board nor the player has a country, ShowFlag ends at the default flag.
        ShowFlag(country.value_or(""));
      }
      SetVisible(networkStatusAnimator.get(), false, false);
      if (isActiveAndEnabled()) StartCoroutine(ScrollToOwnRow(rowsGeneration_));
      break;
    }
    case Leaderboard::Status::Empty:
      // The client loads it anew and reports it loading.
      ShowLeaderboard();
      break;
    case Leaderboard::Status::Loading:
      SetVisible(networkStatusAnimator.get(), true, false);
      break;
    case Leaderboard::Status::Failed:
      SetVisible(networkStatusAnimator.get(), true, true);
      break;
  }
}

Routine LeaderboardScript::ScrollToOwnRow(int generation) {
  co_await NextFrame{};  // the rows are laid out by then
  // Started with generation 4, for example, this stops if another status has since raised the
  // counter to 5.
  if (generation != rowsGeneration_ || !contents) co_return;
  GameObject* viewport = contents->parent();
  auto* scroll = viewport ? viewport->GetComponent<ScrollRect>() : nullptr;
  auto* content = contents->GetComponent<RectTransform>();
  auto* view = viewport ? viewport->GetComponent<RectTransform>() : nullptr;
  if (!scroll || !content || !view) co_return;
  const float contentH = content->rect().height, viewH = view->rect().height;
  // Contents that fit need no scrolling, and leaving here also keeps the divisor contentH - viewH
  // above zero.
  if (contentH <= viewH) co_return;
  for (size_t i = 0; i < contents->childCount(); ++i) {
    GameObject& g = contents->child(i);
    auto* row = g.GetComponent<LeaderboardRowScript>();
    if (!row || !row->row().highlighted || !g.activeSelf()) continue;
    auto* rt = g.GetComponent<RectTransform>();
    if (!rt) co_return;
    // Rows hang from the top of the contents: the row's centre below that top.
    const float below = -rt->anchoredPosition().y;
    // Centres the row in the view, held within the scroll range. With a view of 600, contents of
    // 2000 and a row 1000 down, top is 700 and the position 1 - 700/1400 = 0.5. A row 100 down
    // gives -200, clamped to 0, which is position 1, the very top.
    const float top = std::clamp(below - viewH / 2, 0.0f, contentH - viewH);
    scroll->setVerticalNormalizedPosition(1.0f - top / (contentH - viewH));
    co_return;
  }
}

std::shared_ptr<Sprite> LeaderboardScript::FlagOf(const std::string& code) {
  if (!IsCountryCode(code)) return nullptr;
  std::string upper = code;
  // "de" and "DE" thus share one file and one cache entry.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string path = "textures/flags/" + upper + ".png";
  if (!files::Exists(Application::AssetPath(path))) return nullptr;
  static std::map<std::string, std::shared_ptr<Sprite>> cache;
  auto tex = Texture2D::Load(path);
  if (!tex) return nullptr;
  auto& s = cache[upper];
  if (!s || s->texture() != tex)
    s = Sprite::Create(tex, engine::Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())});
  return s;
}

void LeaderboardScript::ShowFlag(const std::string& code) {
  Image* image = countryFlag.get();
  // Without an image of its own for the flag, the country tab's image carries it.
  if (!image && countryTab) image = countryTab->gameObject().GetComponent<Image>();
  if (auto flag = FlagOf(code)) {
    if (image) image->sprite = flag;
    if (countryCode) countryCode->gameObject().SetActive(false);
    return;
  }
  if (image) image->sprite = defaultFlag;
  // With no flag picture, the code itself is shown as text beside the default flag; a found flag
  // hides that text.
  if (Text* t = countryCode.get()) {
    t->setText(code);
    t->gameObject().SetActive(true);
  }
}

void LeaderboardScript::Login() {
  AudioManager::PlayClick();
  // The overlay is hidden whatever the sign-in's result, so a failed or cancelled one does not
  // leave it up.
  auto signIn = [] { ServerManager::FacebookLogIn([](bool) { ActivityIndicator::Hide(); }); };
  // Without the busy overlay (a ride started straight from start-up) the
  // sign-in starts at once.
  if (ActivityIndicator::current()) ActivityIndicator::Show(signIn);
  else signIn();
}

}  // namespace cragway
