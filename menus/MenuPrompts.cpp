// The menu's prompts: the one start-up prompt of a run (the service's
// message, the developers' gift, the reordered levels or the rating
// request), the rating's store redirect, the social sign-in offer, the quit
// question and the social page. All go through the scene's modal panel and
// chain through its dismissal callback.

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/PlayerPrefsHelper.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/LinkOpener.h"
#include "engine/core/Log.h"
#include "engine/core/Services.h"
#include "menus/MenuLinks.h"
#include "menus/MenuScript.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/RateStarsPanel.h"
#include "online/EventName.h"
#include "online/ServerManager.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {
namespace {

// Whether this run has had its start-up prompt turn; gone with the world,
// so a restarted world (a test's) is a new run.
struct StartUpPromptsRun {
  bool done = false;
};
ServiceSlot<StartUpPromptsRun>& Run() {
  static ServiceSlot<StartUpPromptsRun> slot(
      []() -> ServiceHandle<StartUpPromptsRun> { return std::make_shared<StartUpPromptsRun>(); });
  return slot;
}

// Replaces only the first "{0}": "Play {0}" with "Canyon" gives "Play Canyon". A text without the
// mark comes back unchanged.
std::string Format(std::string text, const std::string& value) {
  if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

void Dismiss(ModalPanel& panel) { panel.Dismiss(); }

}  // namespace

// At most one prompt is chosen, in the order of the checks below, and each branch that matches
// returns at once.
void MenuScript::ShowStartUpPrompts() {
  StartUpPromptsRun& run = Run().get();
  if (run.done) return;
  // Set before the checks, so the run's turn is used up even when nothing turns out to be due.
  run.done = true;
  ServerManager* server = ServerManager::instance();
  if (server && server->HasMessage()) {
    if (auto m = server->NextMessage()) ShowMessage(*m);
    return;
  }
  if (server && server->gift() && server->gift()->jams > 0) {
    ShowDeveloperGiftPanel(server->gift()->message, server->gift()->jams);
    return;
  }
  if (GameManager::LevelsReordered() && !PlayerPrefsHelper::IsMessageShown(PlayerPrefsKeys::ReorderedAlertTag, false)) {
    ShowReorderedAlert();
    return;
  }
  if (GameServices::remoteConfiguration().ratingAsk &&
      !PlayerPrefsHelper::IsMessageShown(PlayerPrefsKeys::RatePromptTag, false))
    ShowRateStarsPanel();
}

// With a link the panel offers yes, which opens it, and no, which only closes. Without one there
// is just yes, and it closes the panel.
void MenuScript::ShowMessage(const Message& m) {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  if (m.title && !m.title->empty()) o.title = *m.title;
  if (m.messages)
    for (const std::string& line : *m.messages) o.lines.emplace_back(line);
  const std::string url = m.url.value_or("");
  // The link is copied into the callback because the message is only borrowed for this call, while
  // the button may be pressed much later.
  o.yes = [url](ModalPanel& panel) {
    if (!url.empty()) LinkOpener::Open(url);
    panel.Dismiss();
  };
  if (!url.empty()) o.no = Dismiss;
  p->Show(std::move(o));
}

void MenuScript::ShowDeveloperGiftPanel(const std::string& message, int32_t gems) {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  if (developerGiftMessageText) developerGiftMessageText->setText(message);
  if (developerGiftJamsText) developerGiftJamsText->setText(Format("{0}", std::to_string(gems)));
  ModalPanel::Options o;
  o.content = developerGiftPanel.get();
  // The gift is credited and consumed only here, on yes. Closing the panel by other means leaves
  // it unclaimed.
  o.yes = [gems](ModalPanel& panel) {
    panel.Dismiss();
    GameManager::AddJams(gems, true);
    ServerManager::ConsumeGift();
  };
  p->Show(std::move(o));
}

void MenuScript::ShowReorderedAlert() {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.message = Localization::GetText("level.reordered");
  const Level* next = GameManager::nextLevel();
  if (next) o.lines.emplace_back(Format(Localization::GetText("level.playToContinue"), LevelName::GetLevelName(*next)));
  o.yes = [](ModalPanel& panel) {
    panel.Dismiss();
    // Saved only on yes, so an alert closed in another way is due again in a later run.
    PlayerPrefsHelper::SetMessageShown(PlayerPrefsKeys::ReorderedAlertTag);
  };
  p->Show(std::move(o));
}

// The result completes the text key "rate.redirect.", for example "rate.redirect.amazon".
// OpenStore repeats the same installer test, so the two must change together or the text will
// announce a different store from the one opened.
std::string MenuScript::RatingStore() {
  if (MenuLinks::InstalledFromAmazonAppstore()) return "amazon";
  return "projectPage";
}

void MenuScript::ShowRateStarsPanel() {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.content = rateStarsPanel ? rateStarsPanel->GetComponent<RectTransform>() : nullptr;
  Ref<MenuScript> self(this);
  // With a threshold of 4, for instance, 4 stars lead on to the store redirect and 3 merely close
  // the panel.
  o.custom = [self](ModalPanel& panel, int stars) {
    if (stars >= GameServices::remoteConfiguration().ratingThreshold) {
      // The redirect uses the same modal panel, so it waits for the dismissal callback instead of
      // being shown over a panel still closing.
      panel.Dismiss([self] {
        if (self) self->ShowRateStoreRedirect(RatingStore());
      });
    } else {
      panel.Dismiss();
    }
    // Recorded for a low rating as well, so any answer ends the request for good.
    PlayerPrefsHelper::SetMessageShown(PlayerPrefsKeys::RatePromptTag);
  };
  p->Show(std::move(o));
}

void MenuScript::ShowRateStoreRedirect(const std::string& store) {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.title = Localization::GetText("rate.thanks");
  o.message = Localization::GetText("rate.redirect." + store);
  Ref<MenuScript> self(this);
  o.yes = [self](ModalPanel& panel) {
    panel.Dismiss();
    if (self) self->OpenStore();
  };
  o.no = Dismiss;
  p->Show(std::move(o));
}

void MenuScript::OpenStore() {
  LinkOpener::Open(MenuLinks::InstalledFromAmazonAppstore() ? MenuLinks::AmazonStorePage() : MenuLinks::ProjectPage());
  GameServices::online().LogEvent(EventName::RateOpenedStore, 0, nullptr);
}

void MenuScript::ShowFacebookPanel() {
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.content = facebookPanelTransform.get();
  o.close = Dismiss;
  o.closeDelay = 0;
  // The steps are nested so that each starts from the callback of the one before: dismissal, then
  // the activity indicator, then the sign-in. The indicator is hidden whether or not the sign-in
  // succeeded. The number passed in is not used.
  o.custom = [](ModalPanel& panel, int) {
    panel.Dismiss([] {
      ActivityIndicator::Show([] {
        ServerManager::FacebookLogIn([](bool) { ActivityIndicator::Hide(); });
      });
    });
  };
  p->Show(std::move(o));
}

void MenuScript::ShowQuitPanel() {
  AudioManager::PlayClick();
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.message = Localization::GetText("quit.prompt");
  Ref<MenuScript> self(this);
  o.yes = [](ModalPanel&) {
    AudioManager::PlayClick();
    Application::Quit(0);
  };
  o.no = [self](ModalPanel& panel) {
    // Cleared so that the next attempt to quit asks again instead of going straight through.
    if (self) self->quitAsked_ = false;
    panel.Dismiss();
  };
  // Marks the visible panel as the quit question, which is how AskToQuit tells it from another
  // dialog.
  quitAsked_ = true;
  p->Show(std::move(o));
}

// Returns true when the question is being put to the player and false when quitting may go ahead.
// Without a modal panel nothing can be asked, so the answer is false.
bool MenuScript::AskToQuit() {
  // Asked already and closed again: the player means it.
  ModalPanel* p = ModalPanel::instance();
  if (!p || (quitAsked_ && p->visible())) return false;
  if (p->visible()) {
    // Another dialog is open: it goes first, then the question.
    Ref<MenuScript> self(this);
    p->Dismiss([self] {
      if (self) self->ShowQuitPanel();
    });
    // Set here as well as in ShowQuitPanel, so a second request made while the old dialog is still
    // visible already counts as the player's confirmation.
    quitAsked_ = true;
    return true;
  }
  ShowQuitPanel();
  return true;
}

void MenuScript::Quit() {
  AudioManager::PlayClick();
  Application::Quit(0);
}

void MenuScript::OpenFacebook() {
  AudioManager::PlayClick();
  GameServices::online().LogEvent("facebook", 0, nullptr);
  LinkOpener::Open(MenuLinks::SocialPage());
}

}  // namespace cragway
