/*
 * Builds the prompt panels and corner buttons in code and leaves pointers to the parts the menu
 * needs later in MenuScript fields. The panels start inactive under the modal root, while the
 * corner buttons go straight onto the world page. Clicks in the rating and sign-in panels leave
 * through the modal panel's custom action as a number; the corner buttons call the menu directly.
 * Listeners hold Refs and test them first, so a click whose target is gone does nothing.
 */
#include "menus/PromptsLayout.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/RateStarsPanel.h"
#include "services/Localization.h"
#include "services/LocalizedText.h"

using namespace engine;

namespace cragway {

using namespace menu;

namespace {

// A label showing the text of `key`, following the language.
Text* KeyLabel(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size, int fontSize,
               bool upper = false) {
  Text* t = Label(parent, name, pos, size, fontSize);
  t->setText(upper ? Localization::GetUppercasedText(key) : Localization::GetText(key));
  // Translations differ in length, so the text may shrink, down to size 12, to stay inside its
  // box.
  t->resizeTextForBestFit = true;
  t->resizeTextMinSize = 12;
  // Gets the same key and case as the text set above, so a language change brings back the same
  // form of the label.
  auto* l = t->gameObject().AddComponent<LocalizedText>();
  l->localizedKey = key;
  l->upperCase = upper;
  return t;
}

Button* KeyButton(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size,
                  int fontSize, Color color = palette::kButton) {
  // The caption is made in upper case here and upperCase is set below to match; if the two
  // differed, the button would change its look on a language change.
  Button* b = MakeButton(parent, name, pos, size, Localization::GetUppercasedText(key), fontSize, color);
  Text* caption = CaptionOf(*b);
  caption->resizeTextForBestFit = true;
  caption->resizeTextMinSize = 12;
  auto* l = caption->gameObject().AddComponent<LocalizedText>();
  l->localizedKey = key;
  l->upperCase = true;
  return b;
}

// A content element of the pop-up, hidden until the modal panel shows it.
RectTransform* Content(GameObject& modalRoot, const std::string& name, Vec2 size) {
  RectTransform* rt = Rect(modalRoot, name, {0, 0}, size);
  rt->gameObject().SetActive(false);
  return rt;
}

}  // namespace

void BuildPromptContents(MenuScript& menu, GameObject& modalRoot, GameObject& worlds) {
  // The corner buttons' listeners outlive this call, so they capture this Ref and not the menu
  // reference.
  Ref<MenuScript> m(&menu);

  // ---- the developers' gift: their message and the gems ----
  {
    RectTransform* gift = Content(modalRoot, "Developer Gift", {620, 300});
    Text* title = KeyLabel(gift->gameObject(), "Title", "gift.title", {0, 150}, {600, 56}, 36);
    title->fontStyle = FontStyle::Bold;
    // Message and count are made without a localization key; the menu receives both below and can
    // fill them at run time.
    Text* message = Label(gift->gameObject(), "Message", {0, 70}, {580, 90}, 26);
    message->resizeTextForBestFit = true;
    message->resizeTextMinSize = 12;
    RectTransform* gems = Rect(gift->gameObject(), "Gems", {0, -15}, {220, 70});
    Rounded(*gems, Color{0, 0, 0, 0.35f});
    Picture(*Rect(gems->gameObject(), "Gem", {-55, 0}, {52, 52}), "gem");
    Text* count = Label(gems->gameObject(), "Count", {30, 0}, {120, 64}, 44, TextAnchor::MiddleLeft, palette::kGem);
    count->fontStyle = FontStyle::Bold;
    menu.developerGiftPanel = gift;
    menu.developerGiftMessageText = message;
    menu.developerGiftJamsText = count;
  }

  // ---- the rating request: five stars and a way out without stars ----
  {
    RectTransform* rate = Content(modalRoot, "Rate Stars", {640, 400});
    // Added while its object is inactive, so its OnEnable, which logs that a rating was asked for,
    // waits until the panel is shown.
    auto* stars = rate->gameObject().AddComponent<RateStarsPanel>();
    Text* title = KeyLabel(rate->gameObject(), "Title", "rate.title", {0, 150}, {600, 56}, 38);
    title->fontStyle = FontStyle::Bold;
    KeyLabel(rate->gameObject(), "Question", "rate.question", {0, 92}, {600, 44}, 26);
    RectTransform* row = Rect(rate->gameObject(), "Stars", {0, 5}, {560, 100});
    Ref<RateStarsPanel> panel(stars);
    for (int n = 1; n <= 5; ++n) {
      // Centres run from -220 to 220 in steps of 110: star 3 sits at -220 + 110 * 2 = 0, the
      // middle of the row. Buttons 96 wide leave gaps of 14, and the outer edges at 268 stay
      // within the row's half width of 280.
      Button* b = MakeButton(row->gameObject(), "Star " + std::to_string(n), {-220.0f + 110.0f * (n - 1), 0}, {96, 96}, "",
                             20, Color{0, 0, 0, 0.18f});
      // The picture stands in for the caption, so the empty text is switched off, and the button's
      // shadow is removed if it has one.
      CaptionOf(*b)->gameObject().SetActive(false);
      if (GameObject* shadow = b->gameObject().FindChild("Shadow")) Object::DestroyImmediate(shadow);
      RectTransform* pic = Rect(b->gameObject(), "Star", {0, 0}, {80, 80});
      // The order of this list is the rating, as the panel lights entries from the front. The
      // panel also finds each button as the parent of its picture, so the picture must stay a
      // direct child of the button.
      stars->stars.emplace_back(Picture(*pic, "star", stars->unlitColor));
      // The number is captured by value; a reference would point at a loop variable that is gone
      // by the time of the click.
      b->onClick.AddListener([panel, n] {
        if (panel) panel->Rate(n);
      });
    }
    // Zero means no stars: Rate(0) still plays the click, logs the answer and tells the modal
    // panel, but skips the social SDK.
    KeyButton(rate->gameObject(), "Not Now", "rate.notNow", {0, -120}, {240, 60}, 24, palette::kButtonDark)
        ->onClick.AddListener([panel] {
          if (panel) panel->Rate(0);
        });
    menu.rateStarsPanel = stars;
  }

  // ---- the social sign-in offer ----
  {
    RectTransform* offer = Content(modalRoot, "Sign In Offer", {620, 360});
    Text* title = KeyLabel(offer->gameObject(), "Title", "signIn.title", {0, 140}, {560, 56}, 36);
    title->fontStyle = FontStyle::Bold;
    KeyLabel(offer->gameObject(), "Message", "signIn.offer", {0, 50}, {560, 110}, 26);
    Ref<RectTransform> self(offer);
    // The panel is looked up at click time among the offer's ancestors and gets 1 as the custom
    // value; with no panel above, the click does nothing.
    KeyButton(offer->gameObject(), "Sign In", "signIn.button", {0, -100}, {280, 70}, 28)->onClick.AddListener([self] {
      if (!self) return;
      if (ModalPanel* p = ModalPanel::getCurrent(&self->gameObject())) p->OnCustomAction(1);
    });
    menu.facebookPanelTransform = offer;
  }

  // ---- the world page's corner buttons ----
  {
    Button* signIn = KeyButton(worlds, "Sign In", "signIn.button", {-520, -318}, {200, 52}, 20, palette::kButtonDark);
    signIn->onClick.AddListener([m] {
      if (m) m->ShowFacebookPanel();
    });
    // Of the three corner buttons only this one is kept in a menu field, so the menu can reach it
    // later.
    menu.facebookButton = &signIn->gameObject();
    KeyButton(worlds, "Community", "menu.community", {-300, -318}, {200, 52}, 20, palette::kButtonDark)
        ->onClick.AddListener([m] {
          if (m) m->OpenFacebook();
        });
    KeyButton(worlds, "Quit", "menu.quit", {540, -318}, {160, 52}, 20, palette::kButtonDark)->onClick.AddListener([m] {
      if (m) m->Quit();
    });
  }
}

}  // namespace cragway
