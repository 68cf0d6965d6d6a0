#include "menus/MenuLayout.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneIO.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Raycaster.h"
#include "menus/Garage.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/VehiclePreview.h"
#include "menus/WorldPanel.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/NativeShare.h"

using namespace engine;

namespace cragway {

using namespace menu;

void MenuLayout::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("vehicles", vehicles);
  f.field("levelsPerPage", levelsPerPage);
}

namespace {

// A caption that follows the language: the (upper-cased) text of a key.
Text* Caption(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size, int fontSize,
              bool upper = true, TextAnchor align = TextAnchor::MiddleCenter, Color color = palette::kText) {
  Text* t = Label(parent, name, pos, size, fontSize, align, color);
  t->setText(upper ? Localization::GetUppercasedText(key) : Localization::GetText(key));
  return t;
}

Button* KeyButton(GameObject& parent, const std::string& name, const std::string& key, Vec2 pos, Vec2 size,
                  int fontSize = 26, Color color = palette::kButton) {
  return MakeButton(parent, name, pos, size, Localization::GetUppercasedText(key), fontSize, color);
}

// A coin (round-looking gold) or gem (blue) mark with a count beside it.
Text* Amount(GameObject& parent, const std::string& name, Vec2 pos, Color iconColor, int fontSize = 28) {
  RectTransform* box = Rect(parent, name, pos, {150, 44});
  RectTransform* icon = Rect(box->gameObject(), "Icon", {-55, 0}, {36, 36});
  const bool gem = iconColor == palette::kGem;
  if (!Picture(*icon, gem ? "gem" : "coin")->sprite) icon->gameObject().GetComponent<Image>()->color = iconColor;
  Text* t = Label(box->gameObject(), "Count", {22, 0}, {110, 44}, fontSize, TextAnchor::MiddleLeft);
  t->fontStyle = FontStyle::Bold;
  return t;
}

// A full-screen dimmer that takes every press behind a dialog.
GameObject* Dialog(GameObject& canvas, const std::string& name) {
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
  auto* menu = es->AddComponent<MenuScript>();

  GameObject* root = GameObject::Create("Menu Canvas");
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
  menu->menuCamera = Camera::main();

  // ---- background: the landscape picture ----
  {
    RectTransform* bg = Stretch(*root, "Background");
    if (!Picture(*bg, "background")->sprite) bg->gameObject().GetComponent<Image>()->color = palette::kBackdrop;
  }

  // ---- header ----
  GameObject* header = &Rect(*root, "Header", {0, -40}, {1280, 80}, {0.5f, 1})->gameObject();
  Fill(*header->GetComponent<RectTransform>(), Color{0, 0, 0, 0.35f});
  menu->nickText = Label(*header, "Nick", {-470, 0}, {300, 50}, 28, TextAnchor::MiddleLeft);
  menu->jamsText = Amount(*header, "Gems", {260, 0}, palette::kGem);
  Text* coinsText = Amount(*header, "Coins", {430, 0}, palette::kCoin);
  {
    auto* coins = header->AddComponent<Coins>();
    coins->text = coinsText;
    Text* timer = Label(*header, "Coin Doubler", {430, -34}, {260, 24}, 18, TextAnchor::MiddleCenter, palette::kCoin);
    coins->coinDoublerTimer = &timer->gameObject();
    coins->coinDoublerTimerText = timer;
    timer->gameObject().SetActive(false);
  }
  {
    // Invitations: the player's link goes to the clipboard, a message says so.
    Button* invite = KeyButton(*header, "Invite", "menu.invite", {-190, 0}, {230, 50}, 20, palette::kButton);
    invite->onClick.AddListener([] {
      AudioManager::PlayClick();
      NativeShare::Invite();
    });
  }
  {
    Button* gift = KeyButton(*header, "Free Gift", "menu.freeGift", {40, 0}, {170, 50}, 20, palette::kGem);
    menu->freeGiftButton = gift;
    RectTransform* badge = Rect(gift->gameObject(), "Badge", {80, 20}, {24, 24});
    Picture(*badge, "badge");
    menu->freeGiftBadge = &badge->gameObject();
    RectTransform* panel = Rect(gift->gameObject(), "Wait", {0, -36}, {170, 24});
    Fill(*panel, Color{0, 0, 0, 0.5f});
    menu->freeGiftTextPanel = &panel->gameObject();
    menu->freeGiftText = Label(panel->gameObject(), "Text", {0, 0}, {170, 24}, 18);
  }

  // ---- worlds ----
  GameObject* worlds = &Stretch(*root, "World Panel")->gameObject();
  menu->worldPanel = worlds;
  auto* pager = worlds->AddComponent<WorldPager>();
  pager->menuCamera = menu->menuCamera;
  menu->worldsScrollView = pager;
  for (size_t w = 0; w < settings.worlds.size(); ++w) {
    const World& world = *settings.worlds[w];
    GameObject* page = Panel(*worlds, "World " + world.identifier, {0, -20}, {940, 480});
    pager->pages.push_back(page);
    {
      RectTransform* pic = Rect(*page, "Picture", {0, 0}, {900, 440});
      Picture(*pic, "world_" + world.identifier, Color{0.55f, 0.6f, 0.58f, 1});
    }
    const bool soon = world.comingSoon && !GameServices::remoteConfiguration().sneakPeek;
    Caption(*page, "Caption", soon ? "comingSoon" : "world." + world.identifier, {0, 195}, {900, 70}, 48);
    if (soon) {
      Caption(*page, "Later", "menu.comingSoonHint", {0, 0}, {800, 120}, 28, false);
      continue;
    }
    int slot = 0;
    for (const Level& l : settings.levels) {
      if (l.world.get() != &world) continue;
      const int col = slot % 4, row = slot / 4;
      ++slot;
      Button* b = MakeButton(*page, "Level " + l.identifier, {-315.0f + 210.0f * col, 70.0f - 170.0f * row}, {170, 140},
                             l.label, 48, palette::kButton);
      b->setNavigationMode(Navigation::Mode::Vertical);  // the pager takes left and right
      auto* lb = b->gameObject().AddComponent<LevelButton>();
      lb->button = b;
      lb->levelIdentifier = l.identifier;
      lb->label = CaptionOf(*b);
      CaptionOf(*b)->rectTransform()->setAnchoredPosition({0, 12});
      Image* cup = Picture(*Rect(b->gameObject(), "Cup", {-50, -44}, {36, 36}), "cup", palette::kGold);
      lb->cup = cup;
      lb->rank = Label(b->gameObject(), "Rank", {20, -46}, {90, 30}, 20, TextAnchor::MiddleCenter, palette::kTextDark);
      RectTransform* badge = Rect(b->gameObject(), "Badge", {70, 56}, {26, 26});
      Picture(*badge, "badge");
      lb->badge = &badge->gameObject();
      RectTransform* tag = Rect(b->gameObject(), "Price", {0, -46}, {120, 32});
      Fill(*tag, Color{0.08f, 0.15f, 0.2f, 0.9f});
      Picture(*Rect(tag->gameObject(), "Gem", {-40, 0}, {26, 26}), "gem");
      lb->priceTag = &tag->gameObject();
      lb->priceText = Label(tag->gameObject(), "Count", {12, 0}, {80, 32}, 22);
      RectTransform* arrow = Rect(b->gameObject(), "Arrow", {0, 86}, {36, 18});
      Fill(*arrow, palette::kFocus);
      lb->arrow = &arrow->gameObject();
    }
  }
  pager->previousButton = MakeButton(*worlds, "Previous World", {-540, -20}, {80, 120}, "<", 48, palette::kButtonDark);
  pager->nextButton = MakeButton(*worlds, "Next World", {540, -20}, {80, 120}, ">", 48, palette::kButtonDark);
  for (size_t w = 0; w < settings.worlds.size(); ++w) {
    const float x = (static_cast<float>(w) - static_cast<float>(settings.worlds.size() - 1) / 2) * 40;
    pager->dots.push_back(Fill(*Rect(*worlds, "Dot " + std::to_string(w), {x, -300}, {20, 20}), palette::kButtonDark));
  }

  // ---- level summary ----
  GameObject* summary = Dialog(*root, "Level Summary");
  menu->levelSummaryPanel = summary;
  {
    GameObject* box = Panel(*summary, "Box", {0, 0}, {560, 330});
    menu->levelSummaryTitle = Label(*box, "Title", {0, 110}, {520, 60}, 40);
    Caption(*box, "Best Caption", "menu.best", {-120, 30}, {220, 40}, 26, false);
    menu->levelSummaryScore = Label(*box, "Best", {120, 30}, {220, 40}, 30);
    Ref<MenuScript> m(menu);
    KeyButton(*box, "Play", "menu.play", {100, -100}, {220, 70}, 30)->onClick.AddListener([m] {
      if (m) m->ConfirmLevel();
    });
    KeyButton(*box, "Back", "menu.back", {-140, -100}, {180, 70}, 26, palette::kButtonDark)->onClick.AddListener([m] {
      if (m) m->Hide(m->levelSummaryPanel.get());
    });
  }
  summary->SetActive(false);

  // ---- garage ----
  GameObject* cars = &Stretch(*root, "Car Panel")->gameObject();
  menu->carPanel = cars;
  Caption(*cars, "Title", "menu.garage", {0, 230}, {800, 70}, 48);
  {
    const size_t n = vehicles.size();
    const float w = 220, gap = 16;
    // The row of cards is shrunk as a whole when the vehicles do not fit the
    // 1280-wide layout side by side.
    const float row = static_cast<float>(n) * w + static_cast<float>(n > 0 ? n - 1 : 0) * gap;
    const float scale = std::min(1.0f, 1220.0f / std::max(row, 1.0f));
    for (size_t i = 0; i < n; ++i) {
      const float x = (static_cast<float>(i) - static_cast<float>(n - 1) / 2) * (w + gap) * scale;
      RectTransform* shadowed = Rect(*cars, "Card Slot " + std::to_string(i), {x, -10}, {w, 360});
      shadowed->transform().setLocalScale({scale, scale, 1});
      Button* card = MakeButton(shadowed->gameObject(), "Card", {0, 0}, {w, 360}, "", 20, palette::kPanel);
      CaptionOf(*card)->gameObject().SetActive(false);
      auto* vb = card->gameObject().AddComponent<VehicleButtonScript>();
      vb->vehiclePrefab = PrefabRef{vehicles[i]};
      vb->button = card;
      // The vehicle's picture frame, its name and description.
      RectTransform* frame = Rect(card->gameObject(), "Preview Frame", {0, 80}, {190, 140});
      Rounded(*frame, Color{0.30f, 0.46f, 0.40f, 1});
      RectTransform* preview = Rect(frame->gameObject(), "Preview", {0, 0}, {176, 120});
      preview->gameObject().AddComponent<VehiclePreview>()->vehiclePrefab = PrefabRef{vehicles[i]};
      vb->titleText = Label(card->gameObject(), "Title", {0, -20}, {210, 40}, 24);
      vb->titleText->fontStyle = FontStyle::Bold;
      vb->subtitleText = Label(card->gameObject(), "Subtitle", {0, -90}, {200, 100}, 16, TextAnchor::UpperCenter);
      RectTransform* tag = Rect(card->gameObject(), "Price", {0, -155}, {150, 36});
      Fill(*tag, Color{0, 0, 0, 0.4f});
      vb->priceTag = &tag->gameObject();
      vb->priceIcon = Fill(*Rect(tag->gameObject(), "Icon", {-50, 0}, {24, 24}), palette::kCoin);
      vb->coinSprite = MenuSprite("coin");
      vb->gemSprite = MenuSprite("gem");
      vb->priceText = Label(tag->gameObject(), "Count", {14, 0}, {110, 36}, 22);
    }
    Ref<MenuScript> m(menu);
    KeyButton(*cars, "Back", "menu.back", {-520, -300}, {180, 60}, 24, palette::kButtonDark)->onClick.AddListener([m] {
      if (m) m->Back();
    });
  }
  cars->SetActive(false);

  // ---- upgrades ----
  GameObject* upgrades = &Stretch(*root, "Upgrade Panel")->gameObject();
  menu->upgradePanel = upgrades;
  menu->upgradeTitle = Label(*upgrades, "Title", {0, 230}, {800, 70}, 48);
  {
    // Play comes first, so the focus lands on it when the panel opens.
    Ref<MenuScript> m(menu);
    KeyButton(*upgrades, "Play", "menu.play", {420, -290}, {240, 70}, 32)->onClick.AddListener([m] {
      if (m) m->StartGame();
    });
    KeyButton(*upgrades, "Back", "menu.back", {-520, -300}, {180, 60}, 24, palette::kButtonDark)->onClick.AddListener([m] {
      if (m) m->Back();
    });
    GameObject* box = Panel(*upgrades, "Rows", {0, -10}, {900, 360});
    for (int i = 0; i < 4; ++i) {
      const float y = 120 - 80.0f * i;
      GameObject* row = &Rect(*box, "Row " + std::to_string(i), {0, y}, {860, 70})->gameObject();
      auto* u = row->AddComponent<UpgradeScript>();
      u->index = i;
      u->titleText = Label(*row, "Title", {-300, 0}, {240, 50}, 24, TextAnchor::MiddleLeft);
      RectTransform* track = Rect(*row, "Track", {20, 0}, {330, 26});
      Fill(*track, Color{0, 0, 0, 0.45f});
      RectTransform* bought = Rect(track->gameObject(), "Bought", {0, 0}, {330, 26}, {0, 0.5f});
      bought->setPivot({0, 0.5f});
      Fill(*bought, Color{0.55f, 0.62f, 0.45f, 1});
      RectTransform* fitted = Rect(track->gameObject(), "Fitted", {0, 0}, {330, 26}, {0, 0.5f});
      fitted->setPivot({0, 0.5f});
      Fill(*fitted, palette::kButton);
      u->availableProgressBar = bought;
      u->equippedProgressBar = fitted;
      u->downgradeButton = MakeButton(*row, "Down", {230, 0}, {56, 56}, "-", 36, palette::kButtonDark);
      u->upgradeButton = MakeButton(*row, "Up", {300, 0}, {56, 56}, "+", 36);
      RectTransform* badge = Rect(u->upgradeButton->gameObject(), "Badge", {24, 24}, {20, 20});
      Picture(*badge, "badge");
      u->upgradeBadge = &badge->gameObject();
      u->priceText = Label(*row, "Price", {385, 0}, {100, 50}, 22, TextAnchor::MiddleLeft, palette::kCoin);
      menu->upgradeScripts.push_back(u);
    }
  }
  upgrades->SetActive(false);

  // ---- purchase dialog ----
  GameObject* alertRoot = Dialog(*root, "Purchase Alert");
  auto* alert = alertRoot->AddComponent<PurchaseAlert>();
  menu->purchaseAlert = alert;
  {
    GameObject* box = Panel(*alertRoot, "Box", {0, 0}, {620, 360});
    alert->titleText = Label(*box, "Title", {0, 120}, {580, 60}, 36);
    alert->messageText = Label(*box, "Message", {0, 40}, {560, 90}, 24);
    RectTransform* gems = Rect(*box, "Gems Price", {0, -40}, {200, 50});
    alert->jamsPriceText = Amount(gems->gameObject(), "Amount", {0, 0}, palette::kGem, 30);
    alert->jamsPriceTag = &gems->gameObject();
    RectTransform* coins = Rect(*box, "Coins Price", {0, -40}, {200, 50});
    alert->coinsPriceText = Amount(coins->gameObject(), "Amount", {0, 0}, palette::kCoin, 30);
    alert->coinsPriceTag = &coins->gameObject();
    alert->buyButton = KeyButton(*box, "Buy", "menu.buy", {110, -130}, {220, 64}, 28);
    alert->cancelButton = KeyButton(*box, "Cancel", "menu.cancel", {-130, -130}, {200, 64}, 24, palette::kButtonDark);
    RectTransform* ad = Rect(*box, "Watch Ad", {0, -200}, {10, 10});
    alert->watchAdButton = &ad->gameObject();
  }
  alertRoot->SetActive(false);

  // ---- the modal panel with the converter ----
  GameObject* modalRoot = &Stretch(*root, "Modal")->gameObject();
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
    shadowRt->setSizeDelta({28, 28});
    shadowRt->setAnchoredPosition({5, -7});
    Picture(*shadowRt, "shadow", Color{0, 0, 0, 1})->imageType = Image::Type::Sliced;
    shadowRt->gameObject().GetComponent<Image>()->border = {32, 32, 32, 32};
    RectTransform* frameRt = Stretch(popUp->gameObject(), "Frame");
    Rounded(*frameRt, palette::kPanel, true);
    GameObject* frame = &frameRt->gameObject();
    modal->popUpTransform = frameRt;
    RectTransform* texts = Rect(*frame, "Texts", {0, 60}, {620, 10});
    auto* vl = texts->gameObject().AddComponent<VerticalLayoutGroup>();
    vl->spacing = 8;
    vl->childForceExpandHeight = false;
    vl->childControlHeight = true;
    vl->childControlWidth = true;
    modal->textsTransform = texts;
    modal->titleText = Label(texts->gameObject(), "Title", {0, 0}, {620, 50}, 36);
    RectTransform* lines = Rect(texts->gameObject(), "Messages", {0, 0}, {620, 10});
    auto* ll = lines->gameObject().AddComponent<VerticalLayoutGroup>();
    ll->spacing = 4;
    ll->childForceExpandHeight = false;
    modal->messagesLayout = lines;
    Label(lines->gameObject(), "Line", {0, 0}, {620, 30}, 26);
    modal->textsHeightLimit = 260;
    modal->yesButton = KeyButton(*frame, "Yes", "menu.ok", {130, -120}, {230, 66}, 28);
    auto* tag = Rect(modal->yesButton->gameObject(), "Price Tag", {0, -50}, {150, 36})->gameObject().AddComponent<PriceTag>();
    Fill(*tag->GetComponent<RectTransform>(), Color{0, 0, 0, 0.5f});
    RectTransform* gt = Rect(tag->gameObject(), "Gems", {0, 0}, {150, 36});
    tag->gemsText = Amount(gt->gameObject(), "Amount", {0, 0}, palette::kGem, 22);
    tag->gemsTag = &gt->gameObject();
    RectTransform* ct = Rect(tag->gameObject(), "Coins", {0, 0}, {150, 36});
    tag->coinsText = Amount(ct->gameObject(), "Amount", {0, 0}, palette::kCoin, 22);
    tag->coinsTag = &ct->gameObject();
    modal->priceTag = tag;
    modal->noButton = KeyButton(*frame, "No", "menu.no", {-150, -120}, {200, 66}, 26, palette::kButtonDark);
    Button* close = MakeButton(*frame, "Close", {320, 200}, {56, 56}, "", 20, palette::kButtonDark);
    auto* timer = close->gameObject().AddComponent<CloseButtonTimer>();
    timer->button = close;
    CaptionOf(*close)->gameObject().SetActive(false);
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
    RectTransform* conv = Rect(*modalRoot, "Converter", {0, 0}, {600, 160});
    auto* converter = conv->gameObject().AddComponent<ConverterScript>();
    Caption(conv->gameObject(), "Title", "converter.title", {0, 50}, {580, 50}, 34);
    Caption(conv->gameObject(), "Message", "converter.missing", {0, 0}, {580, 40}, 24, false);
    converter->coinsText = Amount(conv->gameObject(), "Missing", {0, -50}, palette::kCoin, 30);
    conv->gameObject().SetActive(false);
    menu->converterScript = converter;
    popUpRoot->SetActive(false);
  }
  for (auto& u : menu->upgradeScripts) {
    u->converterScript = menu->converterScript;
    u->purchaseAlert = alert;
  }

  // ---- the busy overlay, one per run ----
  if (!ActivityIndicator::current()) {
    GameObject* busy = GameObject::Create("Activity Indicator");
    busy->SetActive(false);
    GameObject* canvasObject = GameObject::CreateChild(*busy, "Canvas");
    canvasObject->AddComponent<RectTransform>();
    auto* c = canvasObject->AddComponent<Canvas>();
    c->sortingOrder = 100;
    auto* s = canvasObject->AddComponent<CanvasScaler>();
    s->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    s->referenceResolution = {1280, 720};
    s->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    canvasObject->AddComponent<GraphicRaycaster>();
    c->UpdateRootRect();
    GameObject* cover = &Stretch(*canvasObject, "Cover")->gameObject();
    Fill(*cover->GetComponent<RectTransform>(), Color{0, 0, 0, 0.6f}, true);
    RectTransform* spin = Rect(*cover, "Spinner", {0, 0}, {60, 60});
    Fill(*spin, palette::kFocus);
    auto* indicator = busy->AddComponent<ActivityIndicator>();
    indicator->canvas = c;
    indicator->spinner = &spin->transform();
    busy->SetActive(true);
  }

  root->SetActive(true);
  es->SetActive(true);
}

ENGINE_REGISTER_COMPONENT(MenuLayout)

}  // namespace cragway
