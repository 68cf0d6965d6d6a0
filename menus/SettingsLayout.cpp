/*
 * Builds the settings dialog and the language dialog in code and binds their controls to the
 * controllers. BuildSettings creates both dialogs inactive, fills in the references the
 * controllers need and puts a gear button in the header that shows the settings through
 * MenuScript. From then on a press runs from a Toggle or Button listener to a controller method,
 * which stores or applies the change. The listeners that call a controller hold a Ref and test it,
 * so a press after the controller is gone does nothing. SettingsTabs keeps one page active,
 * SwitchKnob follows its toggle, and SettingsDialog handles closing and focus.
 */
#include "menus/SettingsLayout.h"

#include <string>

#include "core/KeyBindings.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/Effects.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "menus/DisplayOptions.h"
#include "menus/LanguageList.h"
#include "menus/MenuScript.h"
#include "menus/MenuTexts.h"
#include "menus/MenuWidgets.h"
#include "menus/SettingsScript.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/LocalizedText.h"

using namespace engine;

namespace cragway {

// ---- SwitchKnob ----

void SwitchKnob::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("toggle", toggle);
  f.field("knob", knob);
  f.field("travel", travel);
  f.field("inverted", inverted);
}

// Polls the toggle instead of listening to it, so the knob also follows changes made without
// notification, as SettingsScript::OnEnable makes them. With travel 26, a plain switch that is on
// puts the knob at x = 26; an inverted one that is on gives true != true, so its knob goes to -26.
void SwitchKnob::LateUpdate() {
  Toggle* t = toggle.get();
  RectTransform* k = knob.get();
  if (!t || !k) return;
  const bool right = t->isOn() != inverted;
  const float x = right ? travel : -travel;
  // Writes only when the side changes and keeps y as laid out. The exact float comparison is
  // enough because x is the very value assigned last time.
  if (k->anchoredPosition().x != x) k->setAnchoredPosition({x, k->anchoredPosition().y});
}

// ---- SettingsTabs ----

void SettingsTabs::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("settings", settings);
  f.field("tabs", tabs);
  f.field("pages", pages);
}

// Binds tab i to page i by position, so both lists must have the same order, and tabs must be
// filled before Awake runs: a button added later gets no listener. The index is captured by value
// because the loop variable is gone when the press comes.
void SettingsTabs::Awake() {
  Ref<SettingsTabs> self(this);
  for (size_t i = 0; i < tabs.size(); ++i)
    if (Button* b = tabs[i].get()) b->onClick.AddListener([self, i] {
        if (self) self->Select(static_cast<int>(i));
      });
}

// Opening the dialog again starts on the first page. Passing false for click keeps this silent, as
// no tab was pressed.
void SettingsTabs::OnEnable() { Select(0, false); }

// An index outside pages is ignored and leaves the selection as it was, so a tab without a
// matching page does nothing.
void SettingsTabs::Select(int index, bool click) {
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return;
  selected_ = index;
  GameObject* page = pages[static_cast<size_t>(index)].get();
  // SelectedTab plays the click and moves the page to the front. Without a press, or without a
  // settings script, the page is moved here in silence.
  if (page && click && settings) settings->SelectedTab(&page->transform());
  else if (page) page->transform().SetAsLastSibling();
  // Sets the state of all pages, so the result does not depend on which one was in front before:
  // index 1 of three gives off, on, off. There may be fewer tabs than pages, hence the separate
  // bound below.
  for (size_t i = 0; i < pages.size(); ++i) {
    const bool front = static_cast<int>(i) == index;
    if (GameObject* p = pages[i].get()) p->SetActive(front);
    if (i < tabs.size())
      if (Button* b = tabs[i].get())
        if (auto* face = dynamic_cast<Image*>(b->targetGraphic.get()))
          face->color = front ? menu::palette::kButton : menu::palette::kButtonDark;
  }
}

// ---- SettingsDialog ----

void SettingsDialog::Close() {
  AudioManager::PlayClick();
  // Deactivating the object leads to OnDisable, which hands the focus back.
  gameObject().SetActive(false);
}

void SettingsDialog::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("returnFocus", returnFocus);
}

// Covers hiding by Close as well as through a parent. The focus moves only to a control that is
// still active in the hierarchy: the language dialog returns to a button on the Game page, and if
// that page is hidden too, the focus is left alone.
void SettingsDialog::OnDisable() {
  GameObject* back = returnFocus.get();
  if (EventSystem* es = EventSystem::current(); es && back && back->activeInHierarchy()) es->SetSelectedGameObject(back);
}

// The bindings are looked up afresh on a key press, so no list of them has to be kept in step with
// the pages. A waiting binding is tested before the close keys; in the other order Escape would
// close the dialog in the middle of a binding. The result is true when the key was used.
bool SettingsDialog::OnKeyDown() {
  std::vector<KeyBindingButton*> bindings;
  gameObject().GetComponentsInChildren(bindings);
  for (KeyBindingButton* b : bindings)
    if (b->busy()) return true;
  if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1)) {
    Close();
    return true;
  }
  return false;
}

namespace menu {
namespace {

constexpr float kColumn = 215;  // the two columns' centres, left and right of the page's middle
// With centres 215 from the middle, a row covers 10 to 420 on its side. That leaves 20 between the
// columns and 30 to the edge of the 900 wide pages.
constexpr float kRowWidth = 410;
constexpr Color kPage{0.13f, 0.23f, 0.19f, 1};
constexpr Color kRow{0, 0, 0, 0.22f};
// The light of an inverted control's row, seen while the backdrop over it is disabled.
constexpr Color kAccent{0.93f, 0.62f, 0.16f, 0.30f};

// A caption that follows the language.
Text* KeyLabel(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size, int fontSize,
               TextAnchor align = TextAnchor::MiddleLeft, bool upper = false) {
  Text* t = Label(parent, name, pos, size, fontSize, align);
  // FollowLanguage takes care of later language changes, while setText gives the right caption
  // from the start. Both get the same upper flag, or the capitals would change with the first
  // switch of language.
  FollowLanguage(*t, key, upper);
  t->setText(upper ? Localization::GetUppercasedText(key) : Localization::GetText(key));
  // Lets a long translation shrink to fit its box, down to size 14.
  t->resizeTextForBestFit = true;
  t->resizeTextMinSize = 14;
  return t;
}

Button* KeyButton(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size,
                  int fontSize, Color color = palette::kButton) {
  Button* b = MakeButton(parent, name, pos, size, Localization::GetUppercasedText(key), fontSize, color);
  Text* caption = CaptionOf(*b);
  // The caption was made in capitals above, so the follower is told to keep them.
  FollowLanguage(*caption, key, true);
  caption->resizeTextForBestFit = true;
  caption->resizeTextMinSize = 12;
  return b;
}

// A row of a page: a faint strip with its label on the left; returns the row.
GameObject& Row(GameObject& page, const std::string& name, const std::string& key, Vec2 pos) {
  RectTransform* row = Rect(page, name, pos, {kRowWidth, 58});
  Rounded(*row, kRow);
  // The page builders fetch this child by the name "Label" and use the result unchecked, so the
  // name must stay. The label covers x from -195 to 25, and a switch starts at 102.
  KeyLabel(row->gameObject(), "Label", key, {-85, 0}, {220, 50}, 24);  // clear of the control on the right
  return row->gameObject();
}


// A switch: a dark track that lights up while on, with a knob that slides
// to the right. `soundSwitch`: the toggle is on while a sound is off, so the
// track is lit and the knob right while it is off.
Toggle* Switch(GameObject& row, bool soundSwitch = false) {
  RectTransform* rt = Rect(row, "Switch", {150, 0}, {96, 44});
  // Track, light and knob are made in drawing order, the knob last and on top. The toggle shows
  // Lit while it is on, so swapping the two colours makes a sound switch look dark when its toggle
  // is on, that is, when the sound is off.
  Image* track = Rounded(*Stretch(rt->gameObject(), "Track"), soundSwitch ? palette::kButton : palette::kButtonDark, true);
  Image* lit = Rounded(*Stretch(rt->gameObject(), "Lit"), soundSwitch ? palette::kButtonDark : palette::kButton);
  RectTransform* knob = Rect(rt->gameObject(), "Knob", {-26, 0}, {38, 38});
  Picture(*knob, "knob");
  auto* toggle = rt->gameObject().AddComponent<Toggle>();
  toggle->targetGraphic = track;
  toggle->graphic = lit;
  // The tints are factors on the graphic's colour: above 1 brightens, 0.7 darkens.
  toggle->colors.highlightedColor = {1.18f, 1.18f, 1.18f, 1};
  toggle->colors.selectedColor = {1.1f, 1.1f, 1.1f, 1};
  toggle->colors.pressedColor = {0.7f, 0.7f, 0.7f, 1};
  toggle->colors.fadeDuration = 0.06f;
  auto* slide = rt->gameObject().AddComponent<SwitchKnob>();
  slide->toggle = toggle;
  slide->knob = knob;
  // Matches the knob's starting x of -26. At the end of its way the 38 wide knob reaches 26 + 19 =
  // 45 of the track's half width of 48, which leaves a rim of 3.
  slide->travel = 26;
  slide->inverted = soundSwitch;
  AddFocusFrame(rt->gameObject(), 4);
  return toggle;
}

// A small square button with a sign on it ("−", "+").
Button* SignButton(GameObject& parent, const std::string& name, Vec2 pos, const std::string& sign) {
  return MakeButton(parent, name, pos, {46, 46}, sign, 30, palette::kButtonDark);
}

// Pages are stretched over the same parent and so lie on top of each other; SettingsTabs decides
// which one is active.
GameObject* Page(GameObject& pages, const std::string& name) {
  RectTransform* rt = Stretch(pages, name);
  Rounded(*rt, kPage, true);
  return &rt->gameObject();
}

// languageDialog must already carry a SettingsDialog, because its returnFocus is set here without
// a check. The left column's rows are 68 apart and 58 high, which leaves a gap of 10; a new row
// should keep that step.
void BuildGamePage(GameObject& page, SettingsScript& settings, GameObject& languageDialog) {
  const float l = -kColumn, r = kColumn;
  Ref<SettingsScript> s(&settings);
  settings.ghostToggle = Switch(Row(page, "Ghost", "settings.ghost", {l, 160}));
  settings.ghostToggle->onValueChanged.AddListener([s](bool v) { if (s) s->OnGhostToogleValueChanged(v); });
  settings.shadowToggle = Switch(Row(page, "Shadows", "settings.shadows", {l, 92}));
  settings.shadowToggle->onValueChanged.AddListener([s](bool v) { if (s) s->OnShadowToogleValueChanged(v); });

  auto* audio = page.AddComponent<AudioSettingsScript>();
  Ref<AudioSettingsScript> a(audio);
  // For the two sound switches, on means silent. Their listeners drop the bool because ToggleMusic
  // and ToggleSfx read the toggle themselves.
  audio->musicToggle = Switch(Row(page, "Music", "settings.music", {l, 24}), true);
  audio->musicToggle->onValueChanged.AddListener([a](bool) { if (a) a->ToggleMusic(); });
  audio->sfxToggle = Switch(Row(page, "Effects", "settings.sfx", {l, -44}), true);
  audio->sfxToggle->onValueChanged.AddListener([a](bool) { if (a) a->ToggleSfx(); });

  // The language in use, under its own name; a press opens the list.
  GameObject& language = Row(page, "Language", "settings.language", {l, -112});
  Button* choose = MakeButton(language, "Choose", {110, 0}, {176, 46}, "", 20, palette::kButton);
  Text* current = CaptionOf(*choose);
  current->resizeTextForBestFit = true;
  current->resizeTextMinSize = 12;
  // The same component as in the dialog's entries, but here it gets just a text and the flag to
  // follow the language, with no button and no mark.
  auto* currentItem = choose->gameObject().AddComponent<LanguageItem>();
  currentItem->text = current;
  currentItem->followsLanguage = true;  // the button names the language in use
  // Without this the focus would have nowhere to return to when the language dialog closes.
  languageDialog.GetComponent<SettingsDialog>()->returnFocus = &choose->gameObject();
  Ref<GameObject> dialog(&languageDialog);
  choose->onClick.AddListener([dialog] {
    AudioManager::PlayClick();
    if (dialog) dialog->SetActive(true);
  });

  // Further options: the quality, the window and the interface size.
  GameObject& more = Row(page, "More Options", "settings.moreOptions", {r, 160});
  // MoreOptions sits on the row and not on the panel: the panel is deactivated while folded, and
  // the switch has to keep working then.
  auto* options = more.AddComponent<MoreOptions>();
  options->button = Switch(more);
  Ref<MoreOptions> o(options);
  options->button->onValueChanged.AddListener([o](bool v) { if (o) o->OnValueChanged(v); });
  RectTransform* panel = Rect(page, "More Options Panel", {r, 0}, {kRowWidth, 250});
  Rounded(*panel, Color{0, 0, 0, 0.18f});
  options->panel = &panel->gameObject();
  auto* display = panel->gameObject().AddComponent<DisplayOptions>();
  auto* quality = panel->gameObject().AddComponent<QualityScript>();
  Ref<QualityScript> q(quality);
  Ref<DisplayOptions> d(display);
  {
    GameObject& row = Row(panel->gameObject(), "Quality", "settings.quality", {0, 86});
    // The panel has a backdrop of its own, so the row's strip is made transparent instead of
    // darkening it twice.
    row.GetComponent<Image>()->color = Color{0, 0, 0, 0};
    // Row's label would reach x = 25 and run under the minus button, which starts at 7. At 185
    // wide around -102 it ends at -9.5. The Interface Size row needs the same.
    row.FindChild("Label")->GetComponent<RectTransform>()->setSizeDelta({185, 50});
    row.FindChild("Label")->GetComponent<RectTransform>()->setAnchoredPosition({-102, 0});
    SignButton(row, "Down", {30, 0}, "\u2212")->onClick.AddListener([q] { if (q) q->DecreaseQuality(); });
    display->qualityText = Label(row, "Level", {110, 0}, {110, 46}, 20);
    display->qualityText->resizeTextForBestFit = true;
    display->qualityText->resizeTextMinSize = 12;
    SignButton(row, "Up", {185, 0}, "+")->onClick.AddListener([q] { if (q) q->IncreaseQuality(); });
  }
  {
    GameObject& row = Row(panel->gameObject(), "Fullscreen", "settings.fullscreen", {0, 18});
    row.GetComponent<Image>()->color = Color{0, 0, 0, 0};
    display->fullscreenToggle = Switch(row);
    display->fullscreenToggle->onValueChanged.AddListener([d](bool v) { if (d) d->OnFullscreenChanged(v); });
  }
  {
    GameObject& row = Row(panel->gameObject(), "Interface Size", "settings.uiScale", {0, -50});
    row.GetComponent<Image>()->color = Color{0, 0, 0, 0};
    row.FindChild("Label")->GetComponent<RectTransform>()->setSizeDelta({185, 50});
    row.FindChild("Label")->GetComponent<RectTransform>()->setAnchoredPosition({-102, 0});
    SignButton(row, "Down", {30, 0}, "\u2212")->onClick.AddListener([d] { if (d) d->DecreaseUiScale(); });
    display->uiScaleText = Label(row, "Percent", {110, 0}, {110, 46}, 22);
    SignButton(row, "Up", {185, 0}, "+")->onClick.AddListener([d] { if (d) d->IncreaseUiScale(); });
    // Where it shows: the menu already fills the window.
    Text* hint = KeyLabel(panel->gameObject(), "Interface Size Hint", "settings.uiScaleHint", {0, -101}, {kRowWidth - 20, 40},
                          16, TextAnchor::MiddleLeft);
    hint->color = Color{0.80f, 0.88f, 0.84f, 1};
  }
  // Starts folded, in step with the switch, which MoreOptions turns off when the page is enabled.
  panel->gameObject().SetActive(false);
}

void BuildControlsPage(GameObject& page, SettingsScript& settings) {
  const float l = -kColumn, r = kColumn;
  Ref<SettingsScript> s(&settings);
  // Each inverted switch's row is lit while the switch is on: the plain
  // backdrop ("background") covers the light while it is off.
  auto invertRow = [&](const std::string& name, const std::string& key, Vec2 pos, Ref<Image>& background) -> Toggle* {
    GameObject& row = Row(page, name, key, pos);
    row.GetComponent<Image>()->color = kAccent;
    RectTransform* plain = Stretch(row, "Background");
    // background refers to a field of SettingsScript, so this assignment gives the script the
    // image it enables and disables with the switch.
    background = Rounded(*plain, Color{0.10f, 0.18f, 0.15f, 1});
    // Row has already added the label, so the new backdrop would cover it if it stayed last. The
    // switch is added afterwards and ends up on top anyway.
    plain->transform().SetAsFirstSibling();
    // The backdrop lies under the label and the switch but over the light.
    row.GetComponent<Image>()->color = kAccent;
    return Switch(row);
  };
  settings.tiltToggle = invertRow("Inverted Tilt", "settings.invertedTilt", {l, 160}, settings.tiltBackground);
  settings.tiltToggle->onValueChanged.AddListener([s](bool v) { if (s) s->OnTiltToogleValueChanged(v); });
  settings.accelerateToggle = invertRow("Inverted Pedals", "settings.invertedPedals", {l, 92}, settings.accelerateBackground);
  settings.accelerateToggle->onValueChanged.AddListener([s](bool v) { if (s) s->OnAccelerateToogleValueChanged(v); });
  Text* hint = KeyLabel(page, "Hint", "settings.invertedHint", {l, -10}, {kRowWidth, 120}, 20, TextAnchor::UpperLeft);
  hint->color = Color{0.80f, 0.88f, 0.84f, 1};
  // KeyLabel turns best fit on; a hint of several lines keeps its size of 20 instead.
  hint->resizeTextForBestFit = false;

  const struct {
    const char* name;
    const char* key;
    KeyAction action;
    float y;
  } keys[] = {{"Gas Key", "settings.keyGas", KeyAction::Gas, 160},
              {"Brake Key", "settings.keyBrake", KeyAction::Brake, 92},
              {"Pause Key", "settings.keyPause", KeyAction::Pause, 24}};
  for (const auto& k : keys) {
    GameObject& row = Row(page, k.name, k.key, {r, k.y});
    Button* b = MakeButton(row, "Key", {125, 0}, {150, 46}, "", 22, palette::kButton);
    // The caption was left empty above; the binding component gets the action, the button and the
    // text it works with.
    auto* binding = b->gameObject().AddComponent<KeyBindingButton>();
    binding->action = static_cast<int>(k.action);
    binding->button = b;
    binding->keyText = CaptionOf(*b);
    CaptionOf(*b)->resizeTextForBestFit = true;
    CaptionOf(*b)->resizeTextMinSize = 12;
  }
  KeyButton(page, "Reset Keys", "settings.resetKeys", {r, -50}, {240, 50}, 20, palette::kButtonDark)
      ->onClick.AddListener([] {
        AudioManager::PlayClick();
        KeyBindings::Reset();
        // Must follow the reset, or the buttons would go on showing the old keys.
        KeyBindingButton::RefreshAll();
      });
  Text* keysHint = KeyLabel(page, "Keys Hint", "settings.keysHint", {r, -130}, {kRowWidth, 90}, 18, TextAnchor::UpperLeft);
  keysHint->color = Color{0.80f, 0.88f, 0.84f, 1};
  keysHint->resizeTextForBestFit = false;
}

void BuildAccountPage(GameObject& page, SettingsScript& settings) {
  const float l = -kColumn, r = kColumn;
  Ref<SettingsScript> s(&settings);
  {
    GameObject& row = Row(page, "Account", "settings.account", {l, 160});
    settings.facebookAccount = &row;
    settings.facebookButton = KeyButton(row, "Sign In", "settings.signIn", {120, 0}, {150, 46}, 20);
    settings.facebookButton->onClick.AddListener([s] { if (s) s->OnFacebookLogIn(); });
    RectTransform* check = Rect(row, "Check", {20, 0}, {34, 34});
    Picture(*check, "check", Color{0.55f, 0.95f, 0.55f, 1});
    settings.facebookCheck = &check->gameObject();
    // Shares its place with Sign In. SettingsScript::CheckAccount activates one of the two,
    // depending on whether an account is linked.
    settings.facebookSignOutButton = KeyButton(row, "Sign Out", "settings.signOut", {120, 0}, {150, 46}, 20,
                                               palette::kButtonDark);
    settings.facebookSignOutButton->onClick.AddListener([s] { if (s) s->OnFacebookLogOut(); });
  }
  {
    GameObject& row = Row(page, "Games Service", "settings.account", {l, 92});
    settings.nativeAccount = &row;
    settings.nativeText = row.FindChild("Label")->GetComponent<Text>();
    // Row made this label follow the key "settings.account", but CheckAccount writes its text. The
    // follower is removed at once, or the next language change would put the general caption back.
    Object::DestroyImmediate(row.FindChild("Label")->GetComponent<LocalizedText>());
    settings.nativeButton = KeyButton(row, "Sign In", "settings.signIn", {120, 0}, {150, 46}, 20);
    settings.nativeButton->onClick.AddListener([s] { if (s) s->OnNativeLogIn(); });
    RectTransform* check = Rect(row, "Check", {20, 0}, {34, 34});
    Picture(*check, "check", Color{0.55f, 0.95f, 0.55f, 1});
    settings.nativeCheck = &check->gameObject();
  }
  KeyButton(page, "Support", "settings.support", {r, 160}, {kRowWidth - 40, 54}, 22)->onClick.AddListener([s] {
    if (s) s->OpenSupport();
  });
  KeyButton(page, "Privacy", "settings.privacy", {r, 92}, {kRowWidth - 40, 54}, 22, palette::kButtonDark)
      ->onClick.AddListener([s] { if (s) s->OpenPrivacy(); });
  // Plain labels without a key: SettingsScript joins a translated word and a value for them, and
  // renews both when the language changes.
  settings.playerIdText = Label(page, "Player ID", {0, -150}, {840, 36}, 22);
  settings.versionText = Label(page, "Version", {0, -185}, {840, 32}, 20, TextAnchor::MiddleCenter,
                               Color{0.80f, 0.88f, 0.84f, 1});
}

// A close button with a cross, for a dialog's top right corner.
Button* CloseButton(GameObject& box, Vec2 pos, GameObject& dialog) {
  Button* close = MakeButton(box, "Close", pos, {56, 56}, "", 20, palette::kButtonDark);
  Picture(*Rect(close->gameObject(), "Cross", {0, 0}, {30, 30}), "cross");
  // The dialog has to come from Dimmer, which adds the SettingsDialog; without that component the
  // handle is empty and the button does nothing.
  Ref<SettingsDialog> d(dialog.GetComponent<SettingsDialog>());
  close->onClick.AddListener([d] { if (d) d->Close(); });
  return close;
}

// Makes the darkened layer over the whole canvas that carries a dialog. It is returned active; the
// callers deactivate it before adding content. returnFocus is still empty then, so OnDisable has
// nothing to do.
GameObject* Dimmer(GameObject& canvas, const std::string& name) {
  RectTransform* rt = Stretch(canvas, name);
  Fill(*rt, Color{0, 0, 0, 0.55f}, true);
  rt->gameObject().AddComponent<SettingsDialog>();
  return &rt->gameObject();
}

GameObject* BuildLanguageDialog(GameObject& canvas) {
  GameObject* dialog = Dimmer(canvas, "Language Panel");
  dialog->SetActive(false);
  dialog->AddComponent<Languages>();
  GameObject* box = Panel(*dialog, "Box", {0, 0}, {620, 640});
  Text* title = KeyLabel(*box, "Title", "settings.language", {0, 280}, {460, 56}, 36, TextAnchor::MiddleCenter, true);
  title->fontStyle = FontStyle::Bold;
  RectTransform* list = Rect(*box, "List", {0, -28}, {440, 540});
  auto* layout = list->gameObject().AddComponent<VerticalLayoutGroup>();
  // Entries keep their own height of 46, since the layout controls just their width. Ten of them
  // take 10 * 46 + 9 * 8 = 532 of the list's 540; more would run over its end.
  layout->spacing = 8;
  layout->childForceExpandHeight = false;
  layout->childControlHeight = false;
  layout->childControlWidth = true;
  auto* languages = list->gameObject().AddComponent<LanguageList>();
  // The entry template: a button with the language's name and a check on
  // the language in use.
  Button* entry = MakeButton(*box, "Entry Template", {0, 0}, {440, 46}, "", 24, palette::kButton);
  auto* item = entry->gameObject().AddComponent<LanguageItem>();
  item->text = CaptionOf(*entry);
  item->button = entry;
  RectTransform* mark = Rect(entry->gameObject(), "Current", {-190, 0}, {28, 28});
  Picture(*mark, "check", palette::kTextDark);
  item->currentMark = &mark->gameObject();
  // The template is a child of the box and not of the list, so the layout reserves no place for
  // it, and being inactive it is not drawn.
  entry->gameObject().SetActive(false);
  languages->languageItemPrefab = item;
  CloseButton(*box, {280, 290}, *dialog);
  return dialog;
}

}  // namespace

void BuildSettings(GameObject& canvas, GameObject& header, MenuScript& menu) {
  canvas.AddComponent<MenuTexts>()->menu = &menu;
  GameObject* dialog = Dimmer(canvas, "Settings");
  // Deactivated before the controllers are added, because they read their references in Awake and
  // OnEnable. SettingsTabs::Awake, for one, walks a list of tabs that is filled near the end of
  // this function.
  dialog->SetActive(false);
  // Created after the settings layer, so it is drawn over it, and before the Game page, which
  // needs it for the language button.
  GameObject* languageDialog = BuildLanguageDialog(canvas);

  GameObject* box = Panel(*dialog, "Box", {0, 0}, {960, 620});
  auto* settings = box->AddComponent<SettingsScript>();
  auto* tabs = box->AddComponent<SettingsTabs>();
  tabs->settings = settings;
  Text* title = KeyLabel(*box, "Title", "menu.settings", {0, 268}, {600, 60}, 40, TextAnchor::MiddleCenter, true);
  title->fontStyle = FontStyle::Bold;
  auto* shadow = title->gameObject().AddComponent<Shadow>();
  shadow->effectDistance = {2, -3};
  shadow->effectColor = Color{0, 0, 0, 0.6f};
  settings->textShadow = shadow;

  RectTransform* pages = Rect(*box, "Pages", {0, -52}, {900, 440});
  GameObject* game = Page(pages->gameObject(), "Game");
  GameObject* controls = Page(pages->gameObject(), "Controls");
  GameObject* account = Page(pages->gameObject(), "Account");
  BuildGamePage(*game, *settings, *languageDialog);
  BuildControlsPage(*controls, *settings);
  BuildAccountPage(*account, *settings);
  // The order here must match tabKeys and tabNames below, as a tab finds its page by position.
  for (GameObject* p : {game, controls, account}) tabs->pages.push_back(p);
  // The tabs over the pages, so the focus frame of a tab shows whole.
  const char* tabKeys[] = {"settings.tab.game", "settings.tab.controls", "settings.tab.account"};
  const char* tabNames[] = {"Game", "Controls", "Account"};
  // The tabs stand at x = -290, 0 and 290; at 260 wide they leave 30 between them. Their lower
  // edge is at 202 - 27 = 175, just above the pages' top at -52 + 220 = 168.
  for (int i = 0; i < 3; ++i)
    tabs->tabs.push_back(KeyButton(*box, std::string(tabNames[i]) + " Tab", tabKeys[i], {-290.0f + 290.0f * i, 202},
                                   {260, 54}, 22, palette::kButtonDark));
  CloseButton(*box, {440, 270}, *dialog);

  // The gear in the header opens the settings.
  Button* gear = MakeButton(header, "Settings", {592, 0}, {64, 56}, "", 20, palette::kButtonDark);
  Picture(*Rect(gear->gameObject(), "Gear", {0, 0}, {38, 38}), "gear");
  Ref<MenuScript> m(&menu);
  Ref<GameObject> d(dialog);
  gear->onClick.AddListener([m, d] {
    if (m && d) m->Show(d.get());
  });
}

}  // namespace menu

ENGINE_REGISTER_COMPONENT(SwitchKnob)
ENGINE_REGISTER_COMPONENT(SettingsTabs)
ENGINE_REGISTER_COMPONENT(SettingsDialog)

}  // namespace cragway
