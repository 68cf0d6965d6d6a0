/*
 * Builds the leaderboard view and the friends panel in code, and hands their parts to the scripts
 * that run them. Small helpers make localized labels and buttons, and the template functions make
 * one inactive row of each kind for the scripts to copy. BuildLeaderboardView computes its layout
 * from the holder's size; BuildFriendsPanel uses fixed sizes. Both keep their objects inactive
 * while fields and listeners are set, because a part that woke earlier would find them empty.
 */
#include "menus/LeaderboardLayout.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Effects.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "menus/FriendsList.h"
#include "menus/IKeyListener.h"
#include "menus/LeaderboardRowScript.h"
#include "menus/LeaderboardScript.h"
#include "menus/MenuWidgets.h"
#include "services/AudioManager.h"
#include "services/LocalizedText.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

ENGINE_REGISTER_COMPONENT(LeaderboardView)
ENGINE_REGISTER_COMPONENT(FriendsPanelKeys)

void LeaderboardView::Awake() { menu::BuildLeaderboardView(gameObject()); }

bool FriendsPanelKeys::OnKeyDown() {
  // Escape, Backspace and the controller button close the panel. Any other key returns false, so
  // it stays free for other listeners.
  if (!Input::GetKeyDown(KeyCode::Escape) && !Input::GetKeyDown(KeyCode::Backspace) &&
      !Input::GetKeyDown(KeyCode::JoystickButton1))
    return false;
  AudioManager::PlayClick();
  gameObject().SetActive(false);
  return true;
}

namespace menu {
namespace {

constexpr float kRowHeight = 50;
constexpr engine::Color kRowText{0.98f, 0.97f, 0.92f, 1};

// A text that follows the language (upper-cased when `upper`).
Text* KeyLabel(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size, int fontSize,
               TextAnchor align = TextAnchor::MiddleCenter, engine::Color color = palette::kText, bool upper = false,
               Vec2 anchor = {0.5f, 0.5f}) {
  Text* t = Label(parent, name, pos, size, fontSize, align, color, anchor);
  auto* lt = t->gameObject().AddComponent<LocalizedText>();
  lt->localizedKey = key;
  lt->upperCase = upper;
  // Set here as well, so the label has its text before the LocalizedText component first runs.
  t->setText(upper ? Localization::GetUppercasedText(key) : Localization::GetText(key));
  t->resizeTextForBestFit = true;
  // The lower limit for best fit must not exceed the font size: size 22 may shrink to 12, while
  // size 10 stays at 10.
  t->resizeTextMinSize = std::min(fontSize, 12);
  return t;
}

Button* KeyButton(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size,
                  int fontSize, engine::Color color = palette::kButton) {
  Button* b = MakeButton(parent, name, pos, size, Localization::GetUppercasedText(key), fontSize, color);
  if (Text* t = CaptionOf(*b)) {
    // MakeButton gets only today's text; this component replaces it when the language changes,
    // again in upper case.
    auto* lt = t->gameObject().AddComponent<LocalizedText>();
    lt->localizedKey = key;
    lt->upperCase = true;
    t->resizeTextForBestFit = true;
    t->resizeTextMinSize = 10;
  }
  return b;
}

// An inactive holder for the templates: never shown, never awake.
GameObject* Templates(GameObject& holder) {
  GameObject* t = GameObject::CreateChild(holder, "Templates");
  t->SetActive(false);
  t->AddComponent<RectTransform>();
  return t;
}

// A rectangle anchored at the left middle of its parent, `x` from the left edge.
RectTransform* FromLeft(GameObject& parent, const std::string& name, float x, Vec2 size) {
  // The position is that of the centre, hence the half width: x 6 and width 46 give a centre at
  // 29.
  return Rect(parent, name, {x + size.x / 2, 0}, size, {0, 0.5f});
}

GameObject* RowTemplate(GameObject& templates, float width) {
  RectTransform* rt = Rect(templates, "Row", {0, 0}, {width, kRowHeight});
  auto* layout = rt->gameObject().AddComponent<LayoutElement>();
  // The list's layout group controls the height of its children and takes it from these values,
  // not from the rectangle's own size.
  layout->preferredHeightValue = kRowHeight;
  layout->minHeightValue = kRowHeight;
  GameObject& row = rt->gameObject();
  auto* script = row.AddComponent<LeaderboardRowScript>();
  script->background = Rounded(*Stretch(row, "Background"), script->normalColor);

  RectTransform* rank = FromLeft(row, "Rank", 6, {46, 40});
  Rounded(*rank, engine::Color{0, 0, 0, 0.35f});
  script->rankPanel = &rank->gameObject();
  script->rankText = Label(rank->gameObject(), "Text", {0, 0}, {44, 36}, 22);
  script->rankText->fontStyle = FontStyle::Bold;
  script->rankText->resizeTextForBestFit = true;
  script->rankText->resizeTextMinSize = 12;

  RectTransform* avatarBg = FromLeft(row, "Avatar", 58, {40, 40});
  script->avatarBackground = Rounded(*avatarBg, engine::Color{0.4f, 0.5f, 0.6f, 1});
  script->avatarImage = Picture(*Rect(avatarBg->gameObject(), "Picture", {0, 0}, {34, 34}), "avatar");

  const float race = 96, result = 108, vehicle = 56;
  const float nickX = 106;
  // The name gets what the fixed columns leave; 26 is the sum of the gaps after it (6, 6, 8) and 6
  // at the right edge. A row 900 wide gives 508 for the name, then the vehicle at 620, the result
  // at 682 and the race button's column from 798 to 894. Below a width of 452 the floor of 60
  // takes over. A new or wider column must be added to this sum.
  const float nickW = std::max(60.0f, width - nickX - vehicle - result - race - 26);
  script->nickText = Label(row, "Nick", {nickX + nickW / 2, 0}, {nickW, 40}, 22, TextAnchor::MiddleLeft, kRowText,
                           {0, 0.5f});
  script->nickText->resizeTextForBestFit = true;
  script->nickText->resizeTextMinSize = 13;
  // Wrapping keeps a long name within its column, where best fit may shrink it to size 13.
  script->nickText->horizontalOverflow = HorizontalWrapMode::Wrap;

  float x = nickX + nickW + 6;
  RectTransform* v = FromLeft(row, "Vehicle", x, {vehicle, 35});
  script->vehicleImage = Fill(*v, engine::Color::White());
  x += vehicle + 6;
  script->distanceText = Label(row, "Result", {x + result / 2, 0}, {result, 40}, 22, TextAnchor::MiddleRight, kRowText,
                               {0, 0.5f});
  script->distanceText->fontStyle = FontStyle::Bold;
  script->distanceText->resizeTextForBestFit = true;
  script->distanceText->resizeTextMinSize = 12;
  x += result + 8;
  Button* raceButton = MakeButton(row, "Race", {x + race / 2, 0}, {race - 4, 38}, "", 18, palette::kGem);
  auto* raceRt = raceButton->gameObject().GetComponent<RectTransform>();
  // The position counts from the row's left edge, like the other columns, only once both anchors
  // are there, so it is set again after them.
  raceRt->setAnchorMin({0, 0.5f});
  raceRt->setAnchorMax({0, 0.5f});
  raceRt->setAnchoredPosition({x + race / 2, 0});
  script->raceButton = raceButton;
  script->raceCaption = CaptionOf(*raceButton);
  script->raceCaption->resizeTextForBestFit = true;
  script->raceCaption->resizeTextMinSize = 10;
  return &row;
}

GameObject* InviteTemplate(GameObject& templates, float width, LeaderboardScript& view) {
  RectTransform* rt = Rect(templates, "Invite", {0, 0}, {width, kRowHeight + 6});
  auto* layout = rt->gameObject().AddComponent<LayoutElement>();
  layout->preferredHeightValue = kRowHeight + 6;
  layout->minHeightValue = kRowHeight + 6;
  GameObject& row = rt->gameObject();
  Rounded(*Stretch(row, "Background"), engine::Color{0.20f, 0.36f, 0.46f, 0.92f});
  const float buttons = 190 + 130 + 18;
  // Room for the text beside the two buttons: a row 900 wide gives 900 - 338 - 16 = 546, from 10
  // to 556. The sign-in button starts at 570.
  const float textW = std::max(80.0f, width - buttons - 16);
  KeyLabel(row, "Text", "leaderboard.inviteText", {10 + textW / 2, 0}, {textW, 44}, 20, TextAnchor::MiddleLeft,
           palette::kText, false, {0, 0.5f});
  Button* invite = KeyButton(row, "Invite", "menu.invite", {0, 0}, {186, 40}, 18);
  auto* irt = invite->gameObject().GetComponent<RectTransform>();
  // Both buttons are anchored to the right edge, so they stay there if the row's width changes.
  // Invite, 186 wide, ends 8 before the edge.
  irt->setAnchorMin({1, 0.5f});
  irt->setAnchorMax({1, 0.5f});
  irt->setAnchoredPosition({-8 - 93, 0});
  invite->gameObject().AddComponent<InviteButton>();
  Button* signIn = KeyButton(row, "Sign In", "leaderboard.signIn", {0, 0}, {126, 40}, 18, palette::kButtonDark);
  auto* srt = signIn->gameObject().GetComponent<RectTransform>();
  srt->setAnchorMin({1, 0.5f});
  srt->setAnchorMax({1, 0.5f});
  // Counted from the right edge: the margin of 8, the invite button's 186, a gap of 10 and half of
  // this button's 126. A change to the invite button's width has to be repeated here.
  srt->setAnchoredPosition({-8 - 186 - 10 - 63, 0});
  // The row is copied from this template: the copy's button reaches the
  // view through the copy's parent chain, found when pressed.
  Ref<LeaderboardScript> v(&view);
  signIn->onClick.AddListener([v] {
    if (v) v->Login();
  });
  return &row;
}

// The loading and failure states over the rows.
Animator* NetworkStatus(GameObject& holder, Vec2 position, Vec2 size, LeaderboardScript& view) {
  RectTransform* rt = Rect(holder, "Network Status", position, size);
  GameObject& status = rt->gameObject();
  GameObject* loading = &Stretch(status, "Loading")->gameObject();
  RectTransform* spinner = Rect(*loading, "Spinner", {0, 24}, {48, 48});
  Picture(*spinner, "spinner", palette::kFocus);
  KeyLabel(*loading, "Text", "leaderboard.loading", {0, -30}, {size.x - 40, 36}, 22);
  // Loading and Failed both start hidden, so neither shows until something switches it on.
  loading->SetActive(false);
  GameObject* failed = &Stretch(status, "Failed")->gameObject();
  KeyLabel(*failed, "Text", "leaderboard.failed", {0, 30}, {size.x - 40, 60}, 22);
  Ref<LeaderboardScript> v(&view);
  KeyButton(*failed, "Retry", "leaderboard.retry", {0, -40}, {220, 54}, 22)->onClick.AddListener([v] {
    if (v) v->Retry();
  });
  failed->SetActive(false);
  auto* animator = status.AddComponent<Animator>();
  // Unscaled time keeps the states moving while the game's time is stopped.
  animator->updateMode = AnimatorUpdateMode::UnscaledTime;
  animator->controller = "LeaderboardStatus";
  return animator;
}

}  // namespace

LeaderboardScript* BuildLeaderboardView(GameObject& holder) {
  auto* rt = holder.GetComponent<RectTransform>();
  if (!rt) rt = holder.AddComponent<RectTransform>();
  // sizeDelta is the full size only while the holder's anchors coincide; on a stretched holder it
  // is the difference from the parent. The layout below is computed once from it and does not
  // follow a later resize.
  const Vec2 size = rt->sizeDelta();
  auto* view = holder.GetComponent<LeaderboardScript>();
  // Wired before it wakes: the holder is inactive while this runs when the
  // script is added here.
  const bool wasActive = holder.activeSelf();
  // An existing script is reused and the holder's state left alone; only a newly added one needs
  // the holder switched off first.
  if (!view) {
    holder.SetActive(false);
    view = holder.AddComponent<LeaderboardScript>();
  }

  // Everything is built under an inactive child, so that each part wakes
  // with its fields set (the texts with their keys) whatever the holder's state.
  GameObject& built = Stretch(holder, "View")->gameObject();
  built.SetActive(false);
  Panel(built, "Panel", {0, 0}, size);

  // ---- the tabs ----
  const float tabsH = 58;
  // Anchored to the top edge: the centre at -41 puts the bar, 58 high, from 12 to 70 below the
  // top.
  RectTransform* tabs = Rect(built, "Tabs", {0, -12 - tabsH / 2}, {size.x - 24, tabsH}, {0.5f, 1});
  view->tabsPanel = &tabs->gameObject();
  view->greyscaleMaterial = std::make_shared<Material>("Sprites/Greyscale");
  // Three tabs with two gaps of 10. A holder 944 wide gives tabs of 300, centred at -310, 0 and
  // 310.
  const float tabW = (size.x - 24 - 2 * 10) / 3;
  const char* scopes[] = {LeaderboardScript::kFriends, LeaderboardScript::kCountry, LeaderboardScript::kGlobal};
  const char* keys[] = {"leaderboard.friends", "leaderboard.country", "leaderboard.global"};
  Ref<LeaderboardScript> v(view);
  for (int i = 0; i < 3; ++i) {
    const float x = -(size.x - 24) / 2 + tabW / 2 + static_cast<float>(i) * (tabW + 10);
    Button* tab = KeyButton(tabs->gameObject(), std::string("Tab ") + scopes[i], keys[i], {x, 0}, {tabW, tabsH - 6}, 22);
    // Each listener keeps its own copy of the scope, as it runs long after this loop has ended.
    const std::string scope = scopes[i];
    tab->onClick.AddListener([v, scope] {
      if (v) v->SetScope(scope);
    });
    // Relies on MakeButton giving the button a child named "Face" with an Image. The order of the
    // three fields below must match that of scopes and keys.
    auto* face = tab->gameObject().FindChild("Face")->GetComponent<Image>();
    (i == 0 ? view->tabFriends : i == 1 ? view->tabCountry : view->tabGlobal) = face;
    if (i != 1) continue;
    // The country tab: its flag (or the code on the default flag) beside the caption.
    view->countryTab = tab;
    Text* caption = CaptionOf(*tab);
    // Moved right and narrowed to leave room for the flag: in a tab 300 wide the flag spans -140
    // to -92 and the caption -91 to 139.
    caption->rectTransform()->setAnchoredPosition({24, 0});
    caption->rectTransform()->setSizeDelta({tabW - 70, tabsH - 10});
    auto* selected = caption->gameObject().AddComponent<Outline>();
    selected->effectColor = engine::Color{1.0f, 0.93f, 0.7f, 0.45f};
    selected->effectDistance = {1, -1};
    auto* grey = caption->gameObject().AddComponent<Outline>();
    grey->effectColor = engine::Color{0.85f, 0.85f, 0.85f, 0.35f};
    grey->effectDistance = {1, -1};
    // Both outlines sit on the same object and have the same type, so a lookup by type could not
    // tell them apart; the view gets each one by name.
    view->tabCountryTextSelectedOutline = selected;
    view->tabCountryTextGreyscaleOutline = grey;
    RectTransform* flag = Rect(tab->gameObject(), "Flag", {-tabW / 2 + 34, 0}, {48, 32});
    view->countryFlag = Picture(*flag, "flag_default");
    view->defaultFlag = MenuSprite("flag_default");
    Text* code = Label(flag->gameObject(), "Code", {0, 0}, {46, 30}, 18, TextAnchor::MiddleCenter, palette::kTextDark);
    code->fontStyle = FontStyle::Bold;
    code->gameObject().SetActive(false);
    view->countryCode = code;
  }

  // ---- the rows ----
  const float top = 12 + tabsH + 10;
  const Vec2 listSize{size.x - 24, size.y - top - 12};
  RectTransform* viewport = Rect(built, "Rows", {0, -top - listSize.y / 2}, listSize, {0.5f, 1});
  Fill(*viewport, engine::Color{0, 0, 0, 0.18f}, true);  // takes drags between the rows
  // Clips the rows that are scrolled out of the viewport.
  viewport->gameObject().AddComponent<RectMask2D>();
  auto* scroll = viewport->gameObject().AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  RectTransform* content = Rect(viewport->gameObject(), "Contents", {0, 0}, {listSize.x, 0}, {0.5f, 1});
  // With the pivot at the top the content grows downwards as rows are added, and the first row
  // stays in place. A centred pivot would make it grow both ways.
  content->setPivot({0.5f, 1});
  auto* vl = content->gameObject().AddComponent<VerticalLayoutGroup>();
  vl->spacing = 6;
  vl->padding = RectOffset{6, 6, 6, 6};
  vl->childForceExpandHeight = false;
  vl->childControlHeight = true;
  vl->childControlWidth = true;
  auto* fit = content->gameObject().AddComponent<ContentSizeFitter>();
  // The content starts with no height and takes it from its rows: three rows of 50 make 6 + 150 +
  // 12 + 6 = 174, which is the length that can be scrolled.
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  scroll->content = content;
  view->contents = &content->gameObject();

  GameObject* templates = Templates(built);
  // Twelve less than the list, for the layout group's padding of 6 on either side.
  view->rowPrefab = RowTemplate(*templates, listSize.x - 12);
  view->invitePrefab = InviteTemplate(*templates, listSize.x - 12, *view);

  // The same centre as the viewport's, but measured from the middle of the view: at a height of
  // 600 that is 300 - 80 - 254 = -34. The status is at most 220 high, and lower in a shorter list.
  view->networkStatusAnimator =
      NetworkStatus(built, {0, (size.y / 2) - top - listSize.y / 2}, {listSize.x, std::min(listSize.y, 220.0f)}, *view);

  // From here the parts may wake, since their fields and listeners are set. The holder comes last
  // and only if it was active before, so a hidden view stays hidden.
  built.SetActive(true);
  if (wasActive) holder.SetActive(true);
  return view;
}

void BuildLeaderboardView(GameObject& holder, Ref<LeaderboardScript>& into) { into = BuildLeaderboardView(holder); }

GameObject* BuildFriendsPanel(GameObject& canvas) {
  RectTransform* dim = Stretch(canvas, "Friends");
  // The dimming covers the whole canvas and takes presses, so the menu behind the box cannot be
  // used while the panel is open.
  Fill(*dim, engine::Color{0, 0, 0, 0.55f}, true);
  GameObject& root = dim->gameObject();
  // Switched off before any script is added, so FriendsList first wakes when the caller shows the
  // returned panel, with its fields set.
  root.SetActive(false);
  root.AddComponent<FriendsPanelKeys>();
  GameObject* box = Panel(root, "Box", {0, 0}, {720, 560});
  Text* title = KeyLabel(*box, "Title", "friends.title", {0, 240}, {600, 56}, 38, TextAnchor::MiddleCenter,
                         palette::kText, true);
  title->fontStyle = FontStyle::Bold;

  auto* friends = box->AddComponent<FriendsList>();
  // The list: column captions over the scrolled rows.
  GameObject* list = &Rect(*box, "List", {0, 10}, {660, 380})->gameObject();
  friends->list = list;
  KeyLabel(*list, "Nick Caption", "friends.nick", {-150, 170}, {320, 30}, 18, TextAnchor::MiddleLeft, palette::kDim);
  KeyLabel(*list, "Vehicles Caption", "friends.vehicles", {130, 170}, {140, 30}, 18, TextAnchor::MiddleCenter,
           palette::kDim);
  KeyLabel(*list, "Scores Caption", "friends.scores", {260, 170}, {120, 30}, 18, TextAnchor::MiddleCenter,
           palette::kDim);
  // Fills -190 to 150 of the list's height and leaves the top 40 for the captions, which span 155
  // to 185.
  RectTransform* viewport = Rect(*list, "Rows", {0, -20}, {660, 340});
  Fill(*viewport, engine::Color{0, 0, 0, 0.18f}, true);
  viewport->gameObject().AddComponent<RectMask2D>();
  auto* scroll = viewport->gameObject().AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  RectTransform* content = Rect(viewport->gameObject(), "Contents", {0, 0}, {660, 0}, {0.5f, 1});
  // Pivot and fitter work as in the leaderboard's list: the content grows downwards with its rows.
  content->setPivot({0.5f, 1});
  auto* vl = content->gameObject().AddComponent<VerticalLayoutGroup>();
  vl->spacing = 6;
  vl->padding = RectOffset{6, 6, 6, 6};
  vl->childForceExpandHeight = false;
  vl->childControlHeight = true;
  vl->childControlWidth = true;
  content->gameObject().AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  scroll->content = content;
  friends->scrollPanel = &content->gameObject();

  GameObject* templates = Templates(*box);
  // 648 is the viewport's 660 less the padding of 6 on either side.
  RectTransform* rowRt = Rect(*templates, "Friend", {0, 0}, {648, 48});
  auto* le = rowRt->gameObject().AddComponent<LayoutElement>();
  le->preferredHeightValue = 48;
  le->minHeightValue = 48;
  Rounded(*Stretch(rowRt->gameObject(), "Background"), engine::Color{0.12f, 0.21f, 0.17f, 0.9f});
  auto* row = rowRt->gameObject().AddComponent<FriendsListRow>();
  // Counted from the row's left edge: 16 plus half of 360, so the name runs from 16 to 376 and
  // starts almost level with its caption.
  row->nick = Label(rowRt->gameObject(), "Nick", {16 + 180, 0}, {360, 40}, 22, TextAnchor::MiddleLeft, kRowText,
                    {0, 0.5f});
  row->nick->resizeTextForBestFit = true;
  row->nick->resizeTextMinSize = 13;
  // Centred at 130 and, for the scores, 260, the same as the captions over the list; a column
  // moved here has to be moved there too.
  row->vehicles = Label(rowRt->gameObject(), "Vehicles", {130, 0}, {140, 40}, 24);
  row->vehicles->fontStyle = FontStyle::Bold;
  row->scores = Label(rowRt->gameObject(), "Scores", {260, 0}, {120, 40}, 24);
  row->scores->fontStyle = FontStyle::Bold;
  friends->rowPrefab = &rowRt->gameObject();

  Text* none = KeyLabel(*box, "Empty", "friends.empty", {0, 20}, {600, 200}, 26);
  none->horizontalOverflow = HorizontalWrapMode::Wrap;
  friends->empty = &none->gameObject();
  // Starts hidden and is handed to FriendsList, like the list it lies over.
  none->gameObject().SetActive(false);

  Button* invite = KeyButton(*box, "Invite", "menu.invite", {120, -225}, {280, 62}, 24);
  invite->gameObject().AddComponent<InviteButton>();
  // The close button hides the panel rather than destroying it, as the keys in FriendsPanelKeys
  // do, so the same panel can be shown again.
  Ref<GameObject> panel(&root);
  KeyButton(*box, "Close", "menu.back", {-170, -225}, {200, 62}, 24, palette::kButtonDark)->onClick.AddListener([panel] {
    AudioManager::PlayClick();
    if (panel) panel->SetActive(false);
  });
  return &root;
}

}  // namespace menu
}  // namespace cragway

