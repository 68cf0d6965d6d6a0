/*
 * Builds the menu's whole interface in code when the layout wakes: canvas, scenery, panels,
 * dialogs and the busy overlay. The widgets are created under an inactive root and their
 * references are written into the controller, a MenuScript on its own inactive object. Buttons
 * reach the controller through listeners that hold a checked reference to it. Later parts rely on
 * earlier ones: the world pages use the scenery, and the upgrade rows get the purchase alert and
 * the converter once both exist. Only at the end are the canvas, the controller and the tutorial
 * switched on, in that order.
 */
#include "menus/MenuLayout.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneIO.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "menus/FreeGiftPopUp.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "services/AudioManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusKeeper.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Raycaster.h"
#include "menus/Garage.h"
#include "menus/LeaderboardLayout.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/PromptsLayout.h"
#include "menus/KeyboardButtonScript.h"
#include "menus/NavigationScript.h"
#include "menus/PurchaseAlert.h"
#include "menus/TutorialLayout.h"
#include "menus/MenuTexts.h"
#include "menus/SettingsLayout.h"
#include "menus/VehiclePreview.h"
#include "menus/WorldPanel.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/LocalizedText.h"
#include "services/NativeShare.h"

using namespace engine;

namespace cragway {

using namespace menu;

void MenuLayout::Reflect(Fields& f) {
  Component::Reflect(f);
  // One garage card is built for each entry, in this order, so reordering the list reorders the
  // carousel.
  f.field("vehicles", vehicles);
  f.field("levelsPerPage", levelsPerPage);
}

namespace {

// A caption that follows the language: the (upper-cased) text of a key.
Text* Caption(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size, int fontSize,
              bool upper = true, TextAnchor align = TextAnchor::MiddleCenter, Color color = palette::kText) {
  // The text is set at once and then tied to the language with the same key and case. Passing
  // different values to the two calls would make the caption change its look at the first language
  // switch.
  Text* t = Label(parent, name, pos, size, fontSize, align, color);
  t->setText(upper ? Localization::GetUppercasedText(key) : Localization::GetText(key));
  FollowLanguage(*t, key, upper);
  return t;
}

Button* KeyButton(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size,
                  int fontSize = 26, Color color = palette::kButton) {
  // FollowLanguage gets true because the first wording is upper-cased as well. A caller that wants
  // to word the button itself has to remove the LocalizedText again, as the garage's select button
  // does.
  Button* b = MakeButton(parent, name, pos, size, Localization::GetUppercasedText(key), fontSize, color);
  FollowLanguage(*CaptionOf(*b), key, true);
  return b;
}

// A coin (round-looking gold) or gem (blue) mark with a count beside it.
Text* Amount(GameObject& parent, const std::string& name, Vec2 pos, Color iconColor, int fontSize = 28) {
  // Positions count from the middle of the box: the 36 wide icon spans -73 to -37 and the count
  // starts at -33, which leaves 4 units between them however long the number is.
  RectTransform* box = Rect(parent, name, pos, {150, 44});
  RectTransform* icon = Rect(box->gameObject(), "Icon", {-55, 0}, {36, 36});
  // The colour also chooses the picture: exactly kGem gives the gem, and any other colour gives
  // the coin.
  const bool gem = iconColor == palette::kGem;
  // When the picture has no sprite, the bare image is tinted instead, so a gem and a coin can
  // still be told apart.
  if (!Picture(*icon, gem ? "gem" : "coin")->sprite) icon->gameObject().GetComponent<Image>()->color = iconColor;
  Text* t = Label(box->gameObject(), "Count", {22, 0}, {110, 44}, fontSize, TextAnchor::MiddleLeft);
  t->fontStyle = FontStyle::Bold;
  return t;
}

// A full-screen dimmer that takes every press behind a dialog.
GameObject* Dialog(GameObject& canvas, const std::string& name) {
  // The dimmer is itself the root of the dialog, so hiding the returned object hides the contents
  // too. It is returned active, and the callers switch it off once it is filled.
  RectTransform* rt = Stretch(canvas, name);
  Fill(*rt, Color{0, 0, 0, 0.55f}, true);
  return &rt->gameObject();
}

}  // namespace

void MenuLayout::Awake() {
  const GameSettings& settings = GameManager::settings();

  // The controller's object; inactive until everything is wired, so every
  // component wakes with its fields set.
  GameObject* es = GameObject::Create("EventSystem");
  es->setTag("EventSystem");
  es->SetActive(false);
  es->AddComponent<EventSystem>();
  auto* keeper = es->AddComponent<FocusKeeper>();
  // Buttons of the menu draw their own focus frame (MakeButton); the keeper
  // frames any other control that gets the focus.
  auto* menu = es->AddComponent<MenuScript>();

  GameObject* root = GameObject::Create("Menu Canvas");
  // Kept inactive like the controller's object: the components added under it below wake only when
  // the root is switched on at the end of this method.
  root->SetActive(false);
  root->setLayer(5);
  root->AddComponent<RectTransform>();
  auto* canvas = root->AddComponent<Canvas>();
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  // The whole 1280 x 720 layout stays on screen at any shape of window.
  scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
  root->AddComponent<GraphicRaycaster>();
  canvas->UpdateRootRect();
  menu->canvas = root;
  keeper->panels = root;
  // There may be no main camera. The uses below check for that, and the rest of the menu is built
  // all the same.
  menu->menuCamera = Camera::main();

  // ---- the worlds' scenery: world-space landscapes side by side, which the
  // menu camera crosses in step with the world pages ----
  std::vector<Transform*> scenery;
  {
    const size_t n = settings.worlds.size();
    // The camera's path: from x 6.9 over 88.4 units, one stop per world.
    const float step = n > 1 ? 88.4f / static_cast<float>(n - 1) : 88.4f;
    // With five worlds a step is 88.4 / 4 = 22.1 units, so the half height becomes 22.1 * 0.8 * 9
    // / 32 = 4.97 and a 16:9 view is 17.68 units wide. With one world or none the step is the full
    // 88.4, which avoids a division by zero.
    if (Camera* cam = menu->menuCamera.get()) {
      cam->orthographic = true;
      // A 16:9 view is 0.8 of a step wide, so the blend between two worlds lies
      // outside the view of either.
      cam->orthographicSize = step * 0.8f * 9.0f / 32.0f;
    }
    // Each picture is 1.1 steps wide: a later world fades in over the edge
    // of the one before. The first and the last world continue outward in a
    // mirrored copy, so no window shape sees past the landscape.
    const float width = step * 1.1f;
    // Places one picture with its centre at x. In steps, a picture reaches 0.55 to either side, so
    // the next one begins 0.45 from this centre, while a 16:9 view ends at 0.4. The overlap from
    // 0.45 to 0.55 is the blend.
    auto place = [&](const World& world, float x, bool mirrored, int order) {
      GameObject* g = GameObject::Create("Scenery " + world.identifier + (mirrored ? " Mirrored" : ""));
      g->transform().setPosition({x, 0, 0});
      auto* sr = g->AddComponent<SpriteRenderer>();
      sr->sortingOrder = order;
      sr->flipX = mirrored;
      // A missing texture leaves a renderer without a sprite, but the object is still made and
      // returned, so the scenery list keeps one entry per world.
      if (auto tex = Texture2D::Load("textures/menu/scenery_" + world.identifier + ".png")) {
        // Chosen so that the sprite comes out exactly one width across whatever its resolution:
        // 2431 pixels over 24.31 units give 100 pixels per unit.
        const float ppu = static_cast<float>(tex->width()) / width;
        // Stretched upright, if need be, to a little more than the view's height.
        const float tall = static_cast<float>(tex->height()) / ppu;
        // Only the height is stretched, never shrunk. At a step of 22.1 the view is 9.95 units
        // tall, 10.34 with the 4 % margin, so a picture 8 units tall is scaled by 1.29 and one 12
        // units tall stays at 1.
        g->transform().setLocalScale({1, std::max(1.0f, step * 0.8f * 9.0f / 16.0f * 1.04f / tall), 1});
        sr->sprite = Sprite::Create(tex, engine::Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())},
                                    {0.5f, 0.5f}, ppu);
      }
      return &g->transform();
    };
    // With five worlds the centres lie at 6.9, 29.0, 51.1, 73.2 and 95.3. Only the unmirrored
    // pictures go into the list, so its index is the world's index.
    for (size_t w = 0; w < n; ++w) {
      const float x = 6.9f + step * static_cast<float>(w);
      // The order rises with the index, so that each world is drawn over the edge of the one
      // before it.
      scenery.push_back(place(*settings.worlds[w], x, false, -100 + static_cast<int>(w)));
      // One full width to the left, so the mirrored copy meets the first picture edge to edge.
      // With a single world, both this copy and the one on the right are made.
      if (w == 0) place(*settings.worlds[w], x - width, true, -101);
      if (w + 1 == n) place(*settings.worlds[w], x + width, true, -100 + static_cast<int>(w));
    }
  }

  // ---- header ----
  GameObject* header = &Rect(*root, "Header", {0, -40}, {1280, 80}, {0.5f, 1})->gameObject();
  // The strip is anchored to the top edge: its centre is 40 below that edge and it is 80 tall, so
  // it touches the top at any window height.
  Fill(*header->GetComponent<RectTransform>(), Color{0, 0, 0, 0.35f});
  menu->nickText = Label(*header, "Nick", {-470, 0}, {300, 50}, 28, TextAnchor::MiddleLeft);
  // The fields named after jams hold the gem amounts, here and in the purchase alert.
  menu->jamsText = Amount(*header, "Gems", {260, 0}, palette::kGem);
  Text* coinsText = Amount(*header, "Coins", {430, 0}, palette::kCoin);
  {
    auto* coins = header->AddComponent<Coins>();
    coins->text = coinsText;
    Text* timer = Label(*header, "Coin Doubler", {430, -34}, {260, 24}, 18, TextAnchor::MiddleCenter, palette::kCoin);
    coins->coinDoublerTimer = &timer->gameObject();
    coins->coinDoublerTimerText = timer;
    // The doubler's line starts hidden. Coins gets both the object and its text, so the line can
    // be switched as a whole.
    timer->gameObject().SetActive(false);
  }
  {
    // Invitations: the player's link goes to the clipboard, a message says so.
    Button* invite = KeyButton(*header, "Invite", "menu.invite", {-190, 0}, {230, 50}, 20, palette::kButton);
    // Captures nothing: both calls are static, so the listener does not depend on how long the
    // menu lives.
    invite->onClick.AddListener([] {
      AudioManager::PlayClick();
      NativeShare::Invite();
    });
  }
  {
    Button* gift = KeyButton(*header, "Free Gift", "menu.freeGift", {40, 0}, {170, 50}, 20, palette::kGem);
    menu->freeGiftButton = gift;
    // The button is 170 x 50, so its corner is at {85, 25}. A 24 unit badge centred at {80, 20}
    // sticks out 7 units over the top and the right edge.
    RectTransform* badge = Rect(gift->gameObject(), "Badge", {80, 20}, {24, 24});
    Picture(*badge, "badge");
    menu->freeGiftBadge = &badge->gameObject();
    // Hangs directly below the button: its top is at -40 + 15 = -25, the button's lower edge. As a
    // child of the button it moves and disappears with it.
    RectTransform* panel = Rect(gift->gameObject(), "Wait", {0, -40}, {150, 30});
    Rounded(*panel, Color{0, 0, 0, 0.55f});
    menu->freeGiftTextPanel = &panel->gameObject();
    menu->freeGiftText = Label(panel->gameObject(), "Text", {0, 0}, {146, 30}, 18);
    // The waiting text shrinks, down to size 10, rather than run out of its narrow panel in a
    // wordy language.
    menu->freeGiftText->resizeTextForBestFit = true;
    menu->freeGiftText->resizeTextMinSize = 10;
  }

  // ---- worlds: the pager ----
  GameObject* worlds = &Stretch(*root, "World Panel")->gameObject();
  menu->worldPanel = worlds;
  WorldsScrollView* pager = nullptr;
  {
    RectTransform* view = Rect(*worlds, "Pager", {0, -10}, {0, 540});
    // The width of 0 given above is relative to the anchors. Stretched from 0 to 1, they make the
    // pager as wide as the canvas, also where that is wider than 1280.
    view->setAnchorMin({0, 0.5f});
    view->setAnchorMax({1, 0.5f});
    Fill(*view, Color{0, 0, 0, 0}, true);  // takes drags between the pages
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    scroll->vertical = false;
    scroll->movementType = ScrollRect::MovementType::Elastic;
    RectTransform* content = Rect(view->gameObject(), "Worlds", {0, 0}, {1280, 540}, {0, 0.5f});
    // Anchor and pivot both sit on the left edge, so the x positions of the pages count from there
    // and scrolling moves the content to negative x.
    content->setPivot({0, 0.5f});
    scroll->content = content;
    auto* paged = view->gameObject().AddComponent<PagedScrollRect>();
    paged->scrollRect = scroll;
    pager = view->gameObject().AddComponent<WorldsScrollView>();
    pager->worldsGroup = content;
    // Without a camera the pager gets no transform to move, and the pages still have to work.
    if (menu->menuCamera) pager->cameraTransform = &menu->menuCamera->transform();
    menu->worldsScrollView = pager;

    for (size_t w = 0; w < settings.worlds.size(); ++w) {
      const World& world = *settings.worlds[w];
      // One page per 1280 units: world 0 is centred at 640, world 2 at 3200. A page is 940 wide,
      // so 340 units separate it from the next, and at a canvas width of 1280 only one page shows
      // when the pager rests.
      GameObject* page = Panel(content->gameObject(), "World " + world.identifier, {640.0f + 1280.0f * static_cast<float>(w), 0},
                               {940, 500}, Color{0.10f, 0.17f, 0.14f, 0.72f});
      // The x position above is meant from the content's left edge, so both anchors are moved
      // there. From the middle, the pages would shift whenever the content's width changes.
      page->GetComponent<RectTransform>()->setAnchorMin({0, 0.5f});
      page->GetComponent<RectTransform>()->setAnchorMax({0, 0.5f});
      // The page is see-through over the scenery: no drop shadow under it.
      if (GameObject* shadow = page->FindChild("Shadow")) Object::DestroyImmediate(shadow);
      // Inside this loop the name hides the outer header, the strip at the top of the screen.
      auto* header = page->AddComponent<WorldHeader>();
      header->worldIdentifier = world.identifier;
      // Relies on the scenery loop having added exactly one entry per world in the same order.
      header->scenery = scenery[w];
      // Made before the caption, so it is drawn beneath it, 3 units to the right and 3 down.
      header->captionShadow = Label(*page, "Caption Shadow", {3, 202}, {900, 70}, 50, TextAnchor::MiddleCenter, Color{0, 0, 0, 0.5f});
      header->captionShadow->fontStyle = FontStyle::Bold;
      header->captionText = Label(*page, "Caption", {0, 205}, {900, 70}, 50);
      header->captionText->fontStyle = FontStyle::Bold;
      // Both texts have the same box, size and limits, so a long name shrinks them equally and the
      // shadow keeps fitting the caption.
      for (Text* t : {header->captionText.get(), header->captionShadow.get()}) {
        t->resizeTextForBestFit = true;
        t->resizeTextMinSize = 24;
      }
      // Made before the check for a coming world, so the page's header has a levels object even
      // where no button is added to it.
      GameObject* levels = &Stretch(*page, "Levels")->gameObject();
      header->levels = levels;
      // The sneak peek setting opens coming worlds too. It is read while the menu is built, so a
      // later change of the setting does not add level buttons to a page that already exists.
      const bool soon = world.comingSoon && !GameServices::remoteConfiguration().sneakPeek;
      if (soon) {
        Text* later = Caption(*page, "Later", "menu.comingSoonHint", {0, 0}, {800, 120}, 30, false);
        later->resizeTextForBestFit = true;
        continue;
      }
      // Counts only the levels of this world, so the grid has no gaps when the levels of several
      // worlds are mixed in the settings.
      int slot = 0;
      for (const Level& l : settings.levels) {
        // Compares addresses, not identifiers: a level belongs here only if it points to the very
        // object listed in the settings.
        if (l.world.get() != &world) continue;
        // Four buttons to a row. Slot 5 is column 1, row 1, which gives x -105 and y -110. The
        // page reaches down to -250, so two rows fit; a ninth level would be centred at y -290,
        // below the edge.
        const int col = slot % 4, row = slot / 4;
        ++slot;
        Button* b = MakeButton(*levels, "Level " + l.identifier, {-315.0f + 210.0f * col, 70.0f - 180.0f * row},
                               {170, 150}, l.label, 50, palette::kButton);
        b->setNavigationMode(Navigation::Mode::Vertical);  // the pager takes left and right
        auto* lb = b->gameObject().AddComponent<LevelButton>();
        lb->button = b;
        lb->levelIdentifier = l.identifier;
        lb->label = CaptionOf(*b);
        lb->enabledColor = palette::kTextDark;
        lb->disabledColor = palette::kDim;
        // Raised by 16 to leave the lower part of the button to the cup and the rank, or to the
        // price.
        CaptionOf(*b)->rectTransform()->setAnchoredPosition({0, 16});
        // The cup: gold for a level ridden to its end at 100 %, silver otherwise,
        // filled through its mask to the best progress, over an empty outline.
        RectTransform* cup = Rect(b->gameObject(), "Cup", {-46, -44}, {44, 44});
        lb->cup = &cup->gameObject();
        // Created before the filled cup, so the outline is drawn under it and shows wherever the
        // mask cuts the fill off.
        Picture(*Stretch(cup->gameObject(), "Empty"), "cup", Color{0, 0, 0, 0.28f});
        RectTransform* fill = Rect(cup->gameObject(), "Fill", {0, 0}, {44, 44}, {0.5f, 0});
        // With the pivot on the bottom edge, a change of the mask's height moves only its top, so
        // the cup fills upwards.
        fill->setPivot({0.5f, 0});
        fill->gameObject().AddComponent<RectMask2D>();
        auto* mask = fill->gameObject().AddComponent<LevelCupMask>();
        // The steps at both ends are larger on purpose of the look: progress 1 already shows 8 of
        // 44 units, and 99 stops at 36, so a nearly finished level cannot be taken for a full cup.
        mask->height100 = 44;
        mask->height99 = 36;
        mask->height1 = 8;
        mask->height0 = 0;
        lb->cupMask = mask;
        for (const char* kind : {"Gold", "Silver"}) {
          // Both cups have a fixed size and stand on the bottom of the mask, so a lower mask crops
          // the picture instead of squashing it. They lie on the same spot; the button holds both
          // objects to choose between them.
          RectTransform* c = Rect(fill->gameObject(), kind, {0, 0}, {44, 44}, {0.5f, 0});
          c->setPivot({0.5f, 0});
          Picture(*c, std::string(kind) == "Gold" ? "cup_gold" : "cup_silver");
          (std::string(kind) == "Gold" ? lb->goldCup : lb->silverCup) = &c->gameObject();
        }
        lb->rank = Label(b->gameObject(), "Rank", {24, -46}, {100, 30}, 22, TextAnchor::MiddleCenter, palette::kTextDark);
        lb->rank->fontStyle = FontStyle::Bold;
        RectTransform* badge = Rect(b->gameObject(), "Badge", {72, 62}, {28, 28});
        Picture(*badge, "badge");
        lb->badge = &badge->gameObject();
        // Covers the same strip as the cup and the rank, from -64 to -28, and is drawn over them
        // because it is made later.
        RectTransform* tag = Rect(b->gameObject(), "Price", {0, -46}, {124, 36});
        Rounded(*tag, Color{0.08f, 0.15f, 0.2f, 0.9f});
        Picture(*Rect(tag->gameObject(), "Gem", {-38, 0}, {28, 28}), "gem");
        lb->priceTag = &tag->gameObject();
        lb->priceText = Label(tag->gameObject(), "Count", {14, 0}, {80, 36}, 24);
        lb->priceText->fontStyle = FontStyle::Bold;
        // The button's top is at 75 and the arrow's lower edge at 84, so the arrow floats 9 units
        // above the button.
        RectTransform* arrow = Rect(b->gameObject(), "Arrow", {0, 98}, {40, 28});
        Picture(*arrow, "arrow");
        lb->arrow = &arrow->gameObject();
      }
    }
  }
  // Children of the world panel, not of the scrolled content, so they stay in place while pages
  // move. They span 517 to 593 from the middle, clear of a page's edge at 470.
  pager->previousButton = MakeButton(*worlds, "Previous World", {-555, -10}, {76, 130}, "", 48, palette::kButtonDark);
  pager->nextButton = MakeButton(*worlds, "Next World", {555, -10}, {76, 130}, "", 48, palette::kButtonDark);
  for (Button* b : {pager->previousButton.get(), pager->nextButton.get()}) {
    // MakeButton gives every button a caption; here a picture takes its place.
    CaptionOf(*b)->gameObject().SetActive(false);
    RectTransform* chevron = Rect(b->gameObject(), "Chevron", {0, 0}, {40, 56});
    Picture(*chevron, "chevron");
    // One picture serves both buttons. The negative x scale mirrors it for the way back.
    if (b == pager->previousButton.get()) chevron->transform().setLocalScale({-1, 1, 1});
    b->setNavigationMode(Navigation::Mode::None);  // the arrow keys turn the pages themselves
  }
  {
    // The page dots: a template dot, copied once per world by the page control.
    RectTransform* row = Rect(*worlds, "Page Control", {0, -300}, {400, 30});
    auto* control = row->gameObject().AddComponent<PageControl>();
    // Measured against dots 30 wide, which leaves 10 units between neighbours.
    control->spacing = 40;
    RectTransform* dot = Rect(row->gameObject(), "Dot", {0, 0}, {30, 30});
    auto* indicator = dot->gameObject().AddComponent<PageIndicator>();
    RectTransform* ring = Rect(dot->gameObject(), "Highlight", {0, 0}, {30, 30});
    Picture(*ring, "dot_ring", palette::kFocus);
    indicator->highlight = &ring->gameObject();
    ring->gameObject().SetActive(false);
    // The dim dot stays visible at all times. The bright one is made after it and is the toggle's
    // graphic, so switching the toggle on covers the dim dot and switching it off reveals it.
    Picture(*Rect(dot->gameObject(), "Off", {0, 0}, {18, 18}), "dot", Color{1, 1, 1, 0.45f});
    Image* on = Picture(*Rect(dot->gameObject(), "On", {0, 0}, {18, 18}), "dot", palette::kFocus);
    auto* toggle = dot->gameObject().AddComponent<Toggle>();
    toggle->graphic = on;
    // The toggle only displays the current page and cannot be pressed. Without a transition it is
    // not tinted as a disabled control.
    toggle->transition = Selectable::Transition::None;
    toggle->setInteractable(false);
    toggle->setNavigationMode(Navigation::Mode::None);
    indicator->toggle = toggle;
    RectTransform* badge = Rect(dot->gameObject(), "Badge", {11, 11}, {14, 14});
    Picture(*badge, "badge");
    indicator->badge = &badge->gameObject();
    badge->gameObject().SetActive(false);
    // The template itself stays hidden; it only serves to be copied.
    dot->gameObject().SetActive(false);
    control->indicatorPrefab = &dot->gameObject();
    pager->pageControl = control;
  }

  // ---- the friends list, opened from the worlds ----
  {
    GameObject* friendsPanel = BuildFriendsPanel(*root);
    // The listener keeps checked references instead of raw pointers, so a press after either
    // object has gone does nothing. The other listeners that call the menu follow the same
    // pattern.
    Ref<MenuScript> m(menu);
    Ref<GameObject> panel(friendsPanel);
    KeyButton(*worlds, "Friends", "friends.title", {320, -318}, {200, 52}, 20, palette::kButtonDark)
        ->onClick.AddListener([m, panel] {
          if (m && panel) m->Show(panel.get());
        });
  }

  // ---- level summary ----
  GameObject* summary = Dialog(*root, "Level Summary");
  menu->levelSummaryPanel = summary;
  {
    // Summary and leaderboard share the 1280 units: the box spans -625 to -25 and the leaderboard
    // 20 to 630, with 45 between them.
    GameObject* box = Panel(*summary, "Box", {-325, 0}, {600, 360});
    menu->levelSummaryTitle = Label(*box, "Title", {0, 125}, {560, 60}, 40);
    menu->levelSummaryTitle->fontStyle = FontStyle::Bold;
    menu->levelSummaryTitle->resizeTextForBestFit = true;
    menu->levelSummaryTitle->resizeTextMinSize = 20;
    // The cup filled to the best progress.
    RectTransform* cup = Rect(*box, "Cup", {-170, 30}, {100, 100});
    Picture(*Stretch(cup->gameObject(), "Empty"), "cup", Color{0, 0, 0, 0.3f});
    RectTransform* fill = Rect(cup->gameObject(), "Fill", {0, 0}, {100, 100}, {0.5f, 0});
    fill->setPivot({0.5f, 0});
    fill->gameObject().AddComponent<RectMask2D>();
    auto* mask = fill->gameObject().AddComponent<LevelCupMask>();
    // The scale of the level buttons' cup, enlarged to 100 units. Change these together with the
    // size of the fill above, or a full cup is cut off or left with a gap.
    mask->height100 = 100;
    mask->height99 = 84;
    mask->height1 = 16;
    mask->height0 = 0;
    menu->levelSummaryCup = mask;
    RectTransform* full = Rect(fill->gameObject(), "Gold", {0, 0}, {100, 100}, {0.5f, 0});
    full->setPivot({0.5f, 0});
    menu->levelSummaryGold = Picture(*full, "cup_gold");
    Text* bestCaption = Caption(*box, "Best Caption", "menu.best", {70, 60}, {300, 40}, 26, false, TextAnchor::MiddleLeft);
    bestCaption->color = Color{0.85f, 0.9f, 0.86f, 1};
    menu->levelSummaryScore = Label(*box, "Best", {70, 15}, {300, 50}, 36, TextAnchor::MiddleLeft);
    menu->levelSummaryScore->fontStyle = FontStyle::Bold;
    Ref<MenuScript> m(menu);
    // Only confirms the level chosen before; the listener carries no level of its own.
    KeyButton(*box, "Play", "menu.play", {110, -115}, {240, 72}, 30)->onClick.AddListener([m] {
      if (m) m->ConfirmLevel();
    });
    Button* back = KeyButton(*box, "Back", "menu.back", {-150, -115}, {200, 72}, 26, palette::kButtonDark);
    back->onClick.AddListener([m] {
      // Closes just this dialog, whereas the back buttons of the garage and the upgrades call
      // Back.
      if (m) m->Hide(m->levelSummaryPanel.get());
    });
    // Escape and a controller's B close the dialog; it keeps every other key.
    KeyboardButtonScript::Add(back->gameObject(), {KeyCode::Escape, KeyCode::JoystickButton1}, true);
  }
  // The level's leaderboard beside the summary.
  BuildLeaderboardView(Rect(*summary, "Leaderboard", {325, 0}, {610, 560})->gameObject(), menu->leaderboard);
  // Hidden only after the leaderboard has been added, so everything in the dialog is switched
  // together.
  summary->SetActive(false);

  // ---- garage: the carousel of vehicle cards ----
  GameObject* cars = &Stretch(*root, "Car Panel")->gameObject();
  menu->carPanel = cars;
  {
    Text* title = Caption(*cars, "Title", "menu.garage", {0, 236}, {800, 64}, 46);
    title->fontStyle = FontStyle::Bold;
    RectTransform* view = Rect(*cars, "Carousel", {0, 0}, {0, 390});
    // Stretched to the canvas width in the same way as the world pager.
    view->setAnchorMin({0, 0.5f});
    view->setAnchorMax({1, 0.5f});
    Fill(*view, Color{0, 0, 0, 0}, true);  // takes drags between the cards
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    scroll->vertical = false;
    RectTransform* content = Rect(view->gameObject(), "Cards", {0, 0}, {1280, 390}, {0, 0.5f});
    content->setPivot({0, 0.5f});
    scroll->content = content;
    auto* carousel = view->gameObject().AddComponent<ScrollRectScript>();
    // The cards below are all made at {0, 0}. The carousel gets the gap, and no position is worked
    // out here.
    carousel->gap = 36;
    for (size_t i = 0; i < vehicles.size(); ++i) {
      const float w = 300, h = 380;
      Button* card = MakeButton(content->gameObject(), "Card " + std::to_string(i), {0, 0}, {w, h}, "", 20, palette::kPanel);
      // The card shows its own title and subtitle, so the button's empty caption is switched off.
      CaptionOf(*card)->gameObject().SetActive(false);
      card->setNavigationMode(Navigation::Mode::None);  // keys turn the carousel; the select button has the focus
      auto* vb = card->gameObject().AddComponent<VehicleButtonScript>();
      // The preview below gets the same entry. The two must agree, or the card would name one
      // vehicle and show another.
      vb->vehiclePrefab = PrefabRef{vehicles[i]};
      vb->button = card;
      // The vehicle's live preview in its frame, its name and description.
      RectTransform* frame = Rect(card->gameObject(), "Preview Frame", {0, 84}, {270, 184});
      Rounded(*frame, Color{0.30f, 0.46f, 0.40f, 1});
      // Made before the preview, so the vehicle is drawn in front of the ground.
      RectTransform* ground = Rect(frame->gameObject(), "Ground", {0, -70}, {250, 20});
      Rounded(*ground, Color{0.20f, 0.32f, 0.26f, 1});
      RectTransform* preview = Rect(frame->gameObject(), "Preview", {0, 6}, {246, 166});
      preview->gameObject().AddComponent<VehiclePreview>()->vehiclePrefab = PrefabRef{vehicles[i]};
      vb->titleText = Label(card->gameObject(), "Title", {0, -34}, {280, 42}, 28);
      vb->titleText->fontStyle = FontStyle::Bold;
      vb->titleText->resizeTextForBestFit = true;
      vb->titleText->resizeTextMinSize = 16;
      vb->subtitleText = Label(card->gameObject(), "Subtitle", {0, -96}, {276, 74}, 19, TextAnchor::UpperCenter,
                               Color{0.86f, 0.92f, 0.88f, 1});
      // Descriptions vary in length with the language; they shrink to size 12 before they would
      // run into the price below.
      vb->subtitleText->resizeTextForBestFit = true;
      vb->subtitleText->resizeTextMinSize = 12;
      RectTransform* tag = Rect(card->gameObject(), "Price", {0, -157}, {170, 40});
      Rounded(*tag, Color{0, 0, 0, 0.4f});
      vb->priceTag = &tag->gameObject();
      // One image serves both currencies. The card gets both sprites, so it can show the one that
      // matches its price.
      vb->priceIcon = Fill(*Rect(tag->gameObject(), "Icon", {-56, 0}, {28, 28}), palette::kCoin);
      vb->coinSprite = MenuSprite("coin");
      vb->gemSprite = MenuSprite("gem");
      vb->priceText = Label(tag->gameObject(), "Count", {16, 0}, {120, 40}, 24);
      vb->priceText->fontStyle = FontStyle::Bold;
    }
    // The select button of the middle card, with its price while it is locked.
    Button* select = KeyButton(*cars, "Select", "menu.select", {0, -283}, {300, 66}, 30);
    // KeyButton attached this component. Left in place, it would write the "menu.select" text back
    // over the carousel's wording when the language changes.
    Object::DestroyImmediate(CaptionOf(*select)->GetComponent<LocalizedText>());  // the carousel words it
    // Leaves left and right to the carousel, while up and down still move the focus.
    select->setNavigationMode(Navigation::Mode::Vertical);
    carousel->selectButton = &select->gameObject();
    carousel->selectCaption = CaptionOf(*select);
    CaptionOf(*select)->resizeTextForBestFit = true;
    CaptionOf(*select)->resizeTextMinSize = 16;
    // The button ends at 150 and the tag starts at 250 - 85 = 165, so the price stands 15 units to
    // its right.
    auto* tag = Rect(select->gameObject(), "Price Tag", {250, 0}, {170, 44})->gameObject().AddComponent<PriceTag>();
    Rounded(*tag->GetComponent<RectTransform>(), Color{0, 0, 0, 0.6f});
    // The gem and the coin amount lie on the same spot, so only one may be shown at a time. The
    // tag holds the object of each for that.
    RectTransform* gt = Rect(tag->gameObject(), "Gems", {0, 0}, {170, 38});
    tag->gemsText = Amount(gt->gameObject(), "Amount", {0, 0}, palette::kGem, 24);
    tag->gemsTag = &gt->gameObject();
    RectTransform* ct = Rect(tag->gameObject(), "Coins", {0, 0}, {170, 38});
    tag->coinsText = Amount(ct->gameObject(), "Amount", {0, 0}, palette::kCoin, 24);
    tag->coinsTag = &ct->gameObject();
    carousel->priceTag = tag;
    Ref<MenuScript> m(menu);
    Button* back = KeyButton(*cars, "Back", "menu.back", {-520, -290}, {190, 64}, 24, palette::kButtonDark);
    back->onClick.AddListener([m] {
      if (m) m->Back();
    });
    // The last argument is false, unlike in the level summary: the garage is a page, and the other
    // keys must still reach the carousel and the select button.
    KeyboardButtonScript::Add(back->gameObject(), {KeyCode::Escape, KeyCode::JoystickButton1}, false);
    // Arrow keys turn the carousel: away from a TV its cards never take the focus.
    content->gameObject().AddComponent<NavigationScript>();
  }
  cars->SetActive(false);

  // ---- upgrades ----
  GameObject* upgrades = &Stretch(*root, "Upgrade Panel")->gameObject();
  menu->upgradePanel = upgrades;
  menu->upgradeTitle = Label(*upgrades, "Title", {0, 230}, {800, 70}, 48);
  {
    // Play comes first, so the focus lands on it when the panel opens.
    Ref<MenuScript> m(menu);
    // Starts the ride directly; the level and the vehicle have been chosen on the pages before.
    KeyButton(*upgrades, "Play", "menu.play", {420, -290}, {240, 70}, 32)->onClick.AddListener([m] {
      if (m) m->StartGame();
    });
    Button* back = KeyButton(*upgrades, "Back", "menu.back", {-520, -300}, {180, 60}, 24, palette::kButtonDark);
    back->onClick.AddListener([m] {
      if (m) m->Back();
    });
    KeyboardButtonScript::Add(back->gameObject(), {KeyCode::Escape, KeyCode::JoystickButton1}, false);
    GameObject* box = Panel(*upgrades, "Rows", {0, -10}, {900, 360});
    // The rows stand at y 120, 40, -40 and -120. At 70 units tall they leave 10 between them and
    // fit the 360 unit box. The index is what links a row to its upgrade.
    for (int i = 0; i < 4; ++i) {
      const float y = 120 - 80.0f * i;
      GameObject* row = &Rect(*box, "Row " + std::to_string(i), {0, y}, {860, 70})->gameObject();
      auto* u = row->AddComponent<UpgradeScript>();
      u->index = i;
      u->titleText = Label(*row, "Title", {-300, 0}, {240, 50}, 24, TextAnchor::MiddleLeft);
      RectTransform* track = Rect(*row, "Track", {-10, 0}, {330, 26});
      Fill(*track, Color{0, 0, 0, 0.45f});
      // Anchored and pivoted on the left, so a change of width moves only the right end of the
      // bar.
      RectTransform* bought = Rect(track->gameObject(), "Bought", {0, 0}, {330, 26}, {0, 0.5f});
      bought->setPivot({0, 0.5f});
      Fill(*bought, Color{0.55f, 0.62f, 0.45f, 1});
      // Made after the bought bar and so drawn over it: what is bought but not fitted shows as the
      // paler stretch to the right.
      RectTransform* fitted = Rect(track->gameObject(), "Fitted", {0, 0}, {330, 26}, {0, 0.5f});
      fitted->setPivot({0, 0.5f});
      Fill(*fitted, palette::kButton);
      u->availableProgressBar = bought;
      u->equippedProgressBar = fitted;
      u->downgradeButton = MakeButton(*row, "Down", {200, 0}, {56, 56}, "-", 36, palette::kButtonDark);
      u->upgradeButton = MakeButton(*row, "Up", {265, 0}, {56, 56}, "+", 36);
      RectTransform* badge = Rect(u->upgradeButton->gameObject(), "Badge", {24, 24}, {20, 20});
      Picture(*badge, "badge");
      u->upgradeBadge = &badge->gameObject();
      // The text starts at 345 and its coin is centred at 395 - 66 = 329, which keeps it clear of
      // the plus button, whose edge is at 293.
      u->priceText = Label(*row, "Price", {395, 0}, {100, 50}, 24, TextAnchor::MiddleLeft, palette::kCoin);
      u->priceText->fontStyle = FontStyle::Bold;
      // The coin beside the price goes with it when there is none.
      Picture(*Rect(u->priceText->gameObject(), "Coin", {-66, 0}, {28, 28}), "coin");
      // The row is not complete yet: its converter and purchase alert are made further down and
      // filled in through this list.
      menu->upgradeScripts.push_back(u);
    }
  }
  upgrades->SetActive(false);

  BuildSettings(*root, *header, *menu);  // the gear in the header, the settings and language dialogs

  // ---- purchase dialog ----
  GameObject* alertRoot = Dialog(*root, "Purchase Alert");
  auto* alert = alertRoot->AddComponent<PurchaseAlert>();
  menu->purchaseAlert = alert;
  {
    GameObject* box = Panel(*alertRoot, "Box", {0, 0}, {620, 360});
    alert->titleText = Label(*box, "Title", {0, 120}, {580, 60}, 36);
    alert->messageText = Label(*box, "Message", {0, 40}, {560, 90}, 24);
    // Gems and coins share one place in the dialog. Each has its own tag object, so the alert can
    // show the currency that applies.
    RectTransform* gems = Rect(*box, "Gems Price", {0, -40}, {200, 50});
    alert->jamsPriceText = Amount(gems->gameObject(), "Amount", {0, 0}, palette::kGem, 30);
    alert->jamsPriceTag = &gems->gameObject();
    RectTransform* coins = Rect(*box, "Coins Price", {0, -40}, {200, 50});
    alert->coinsPriceText = Amount(coins->gameObject(), "Amount", {0, 0}, palette::kCoin, 30);
    alert->coinsPriceTag = &coins->gameObject();
    alert->buyButton = KeyButton(*box, "Buy", "menu.buy", {110, -130}, {220, 64}, 28);
    alert->cancelButton = KeyButton(*box, "Cancel", "menu.cancel", {-130, -130}, {200, 64}, 24, palette::kButtonDark);
    // Escape and the controller's button act as Cancel, never as Buy. As in the level summary,
    // true keeps the other keys inside the dialog.
    KeyboardButtonScript::Add(alert->cancelButton->gameObject(), {KeyCode::Escape, KeyCode::JoystickButton1}, true);
    RectTransform* ad = Rect(*box, "Watch Ad", {0, -200}, {10, 10});
    alert->watchAdButton = &ad->gameObject();
  }
  alertRoot->SetActive(false);

  // ---- the modal panel with the converter ----
  GameObject* modalRoot = &Stretch(*root, "Modal")->gameObject();
  // The component sits on the outer object, which stays active; only the pop-up inside is hidden.
  // Hiding the outer object instead would put the modal panel itself to sleep.
  auto* modal = modalRoot->AddComponent<ModalPanel>();
  {
    GameObject* popUpRoot = Dialog(*modalRoot, "Pop Up");
    modal->panelGameObject = popUpRoot;
    // The animated pop-up holds its shadow and then the frame, whose picture
    // is its own so embedded content draws over it.
    RectTransform* popUp = Rect(*popUpRoot, "Frame Holder", {0, 0}, {680, 440});
    auto* relay = popUp->gameObject().AddComponent<ModalNestedPanel>();
    relay->modalPanel = modal;
    RectTransform* shadowRt = Stretch(popUp->gameObject(), "Shadow");
    // Relative to the stretched anchors: the shadow is 28 units larger than the frame, 14 on
    // either side, and then moved 5 to the right and 7 down.
    shadowRt->setSizeDelta({28, 28});
    shadowRt->setAnchoredPosition({5, -7});
    Picture(*shadowRt, "shadow", Color{0, 0, 0, 1})->imageType = Image::Type::Sliced;
    // Slicing keeps the corners' shape while the middle stretches. The multiplier of 2 draws the
    // 64 pixel borders at half their size.
    shadowRt->gameObject().GetComponent<Image>()->border = {64, 64, 64, 64};
    shadowRt->gameObject().GetComponent<Image>()->pixelsPerUnitMultiplier = 2.0f;
    RectTransform* frameRt = Stretch(popUp->gameObject(), "Frame");
    Rounded(*frameRt, palette::kPanel, true);
    GameObject* frame = &frameRt->gameObject();
    modal->popUpTransform = frameRt;
    RectTransform* texts = Rect(*frame, "Texts", {0, 60}, {620, 10});
    auto* vl = texts->gameObject().AddComponent<VerticalLayoutGroup>();
    vl->spacing = 8;
    // Without forced expansion the lines keep their own height and stay together instead of
    // spreading over the rectangle.
    vl->childForceExpandHeight = false;
    vl->childControlHeight = true;
    vl->childControlWidth = true;
    // The texts take the height they need (a 10-unit rectangle squeezed them to nothing).
    texts->gameObject().AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    modal->textsTransform = texts;
    // Has to be created before the messages: the layout group stacks its children in order, and
    // the title belongs on top.
    modal->titleText = Label(texts->gameObject(), "Title", {0, 0}, {620, 50}, 36);
    RectTransform* lines = Rect(texts->gameObject(), "Messages", {0, 0}, {620, 10});
    auto* ll = lines->gameObject().AddComponent<VerticalLayoutGroup>();
    ll->spacing = 4;
    ll->childForceExpandHeight = false;
    modal->messagesLayout = lines;
    // A first line that no field refers to. It can be reached only as a child of the messages
    // layout.
    Label(lines->gameObject(), "Line", {0, 0}, {620, 30}, 26);
    // The texts are centred at y 60, so at 260 units they span -70 to 190. That stays below the
    // frame's top at 220 and above the yes button, whose top is at -87.
    modal->textsHeightLimit = 260;
    modal->yesButton = KeyButton(*frame, "Yes", "menu.ok", {130, -120}, {230, 66}, 28);
    // A child of the yes button, so it is hidden along with it. Its top is at -52 + 19 = -33,
    // exactly the button's lower edge.
    auto* tag = Rect(modal->yesButton->gameObject(), "Price Tag", {0, -52}, {150, 38})->gameObject().AddComponent<PriceTag>();
    Rounded(*tag->GetComponent<RectTransform>(), Color{0, 0, 0, 0.5f});
    RectTransform* gt = Rect(tag->gameObject(), "Gems", {0, 0}, {150, 36});
    tag->gemsText = Amount(gt->gameObject(), "Amount", {0, 0}, palette::kGem, 22);
    tag->gemsTag = &gt->gameObject();
    RectTransform* ct = Rect(tag->gameObject(), "Coins", {0, 0}, {150, 36});
    tag->coinsText = Amount(ct->gameObject(), "Amount", {0, 0}, palette::kCoin, 22);
    tag->coinsTag = &ct->gameObject();
    modal->priceTag = tag;
    modal->noButton = KeyButton(*frame, "No", "menu.no", {-150, -120}, {200, 66}, 26, palette::kButtonDark);
    // The frame's corner is at {340, 220}, so the 56 unit button sticks out 8 units over both
    // edges.
    Button* close = MakeButton(*frame, "Close", {320, 200}, {56, 56}, "", 20, palette::kButtonDark);
    auto* timer = close->gameObject().AddComponent<CloseButtonTimer>();
    timer->button = close;
    CaptionOf(*close)->gameObject().SetActive(false);
    // Rings, mask, X and seconds are stacked on one spot in the order of creation, the later ones
    // in front. The timer gets them all, so it can turn the waiting display into a plain closing
    // button.
    timer->circleA = &Rect(close->gameObject(), "Ring A", {0, 0}, {50, 50})->transform();
    Fill(*timer->circleA->gameObject().GetComponent<RectTransform>(), Color{1, 1, 1, 0.5f});
    timer->circleB = &Rect(close->gameObject(), "Ring B", {0, 0}, {50, 50})->transform();
    Fill(*timer->circleB->gameObject().GetComponent<RectTransform>(), Color{1, 1, 1, 0.3f});
    timer->mask = &Rect(close->gameObject(), "Mask", {0, 0}, {50, 50})->gameObject();
    Text* x = Label(close->gameObject(), "X", {0, 0}, {50, 50}, 34, TextAnchor::MiddleCenter, palette::kText);
    x->setText("X");
    timer->imageX = &x->transform();
    timer->timerText = Label(close->gameObject(), "Seconds", {0, 0}, {50, 50}, 28);
    modal->closeButton = close;
    modal->closeButtonTimer = timer;

    // The converter's content, shown inside the pop-up when a purchase lacks coins.
    RectTransform* conv = Rect(*modalRoot, "Converter", {0, 0}, {600, 300});
    // Built beside the pop-up rather than in it, and hidden below until it is needed as the
    // pop-up's content.
    auto* converter = conv->gameObject().AddComponent<ConverterScript>();
    Text* convTitle = Caption(conv->gameObject(), "Title", "converter.title", {0, 110}, {580, 56}, 38);
    convTitle->fontStyle = FontStyle::Bold;
    convTitle->resizeTextForBestFit = true;
    convTitle->resizeTextMinSize = 18;
    Text* convMessage = Caption(conv->gameObject(), "Message", "converter.missing", {0, 45}, {580, 64}, 26, false);
    // The message can be a whole sentence, so it may shrink to size 14 to stay in its 64 unit box.
    convMessage->resizeTextForBestFit = true;
    convMessage->resizeTextMinSize = 14;
    // Shows how many coins are missing; the caption above only gives the sentence.
    converter->coinsText = Amount(conv->gameObject(), "Missing", {0, -20}, palette::kCoin, 34);
    conv->gameObject().SetActive(false);
    menu->converterScript = converter;
    BuildFreeGiftPopUp(*modalRoot, *menu);
    // Switches off the pop-up alone. The modal panel's own object stays active.
    popUpRoot->SetActive(false);
    BuildPromptContents(*menu, *modalRoot, *worlds);
  }
  // The rows were made before the alert and the converter, so these links can only be set now.
  // Rows added after this point would lack both.
  for (auto& u : menu->upgradeScripts) {
    u->converterScript = menu->converterScript;
    u->purchaseAlert = alert;
  }

  // ---- the busy overlay, one per run ----
  if (!ActivityIndicator::current()) {
    // A root object of its own, not a child of the menu's canvas. If an indicator already exists
    // when the menu is built again, that one stays in use and this block is skipped.
    GameObject* busy = GameObject::Create("Activity Indicator");
    busy->SetActive(false);
    GameObject* canvasObject = GameObject::CreateChild(*busy, "Canvas");
    canvasObject->AddComponent<RectTransform>();
    auto* c = canvasObject->AddComponent<Canvas>();
    // Puts the overlay in front of the menu's canvas, which keeps the default order.
    c->sortingOrder = 100;
    auto* s = canvasObject->AddComponent<CanvasScaler>();
    // Scaled by the same rule as the menu, so sizes mean the same on both canvases.
    s->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    s->referenceResolution = {1280, 720};
    s->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    canvasObject->AddComponent<GraphicRaycaster>();
    c->UpdateRootRect();
    GameObject* cover = &Stretch(*canvasObject, "Cover")->gameObject();
    // The cover takes presses, so nothing behind it can be used while the overlay shows.
    Fill(*cover->GetComponent<RectTransform>(), Color{0, 0, 0, 0.6f}, true);
    RectTransform* spin = Rect(*cover, "Spinner", {0, 0}, {60, 60});
    Fill(*spin, palette::kFocus);
    auto* indicator = busy->AddComponent<ActivityIndicator>();
    indicator->canvas = c;
    indicator->spinner = &spin->transform();
    // Switched on only now, so the indicator wakes with its canvas and spinner already set.
    busy->SetActive(true);
  }

  // Needs the finished menu and canvas, so it comes after all the panels.
  GameObject* tutorial = BuildTutorial(*menu, *root);
  // The canvas goes first, so the widgets on its active panels are awake before the controller
  // wakes and uses them. The tutorial follows last, when the controller is running. Panels
  // switched off above stay asleep until they are shown.
  root->SetActive(true);
  es->SetActive(true);
  tutorial->SetActive(true);
}

ENGINE_REGISTER_COMPONENT(MenuLayout)

}  // namespace cragway
