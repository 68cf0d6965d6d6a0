/*
 * Builds the menu's controls out of plain game objects. Rect and Stretch place a rectangle, Fill,
 * Rounded and Picture give it an image, and Panel and MakeButton stack these into a shadow, a face
 * and, for buttons, a caption and a focus frame. Children are drawn in the order they are created,
 * so the order of the calls decides what lies on top. Missing pictures leave plain coloured
 * rectangles instead of stopping the build.
 */
#include "menus/MenuWidgets.h"

#include <map>

#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace cragway::menu {

// Both anchors are the same point, so the size delta is the full size and does not follow the
// parent's.
RectTransform* Rect(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, Vec2 anchor) {
  GameObject* go = GameObject::CreateChild(parent, name);
  auto* rt = go->AddComponent<RectTransform>();
  rt->setAnchorMin(anchor);
  rt->setAnchorMax(anchor);
  rt->setSizeDelta(size);
  rt->setAnchoredPosition(position);
  return rt;
}

// With the anchors in opposite corners the size delta is what is added to the parent's size; zero
// makes it follow the parent exactly.
RectTransform* Stretch(GameObject& parent, const std::string& name) {
  GameObject* go = GameObject::CreateChild(parent, name);
  auto* rt = go->AddComponent<RectTransform>();
  rt->setAnchorMin({0, 0});
  rt->setAnchorMax({1, 1});
  rt->setSizeDelta({0, 0});
  rt->setAnchoredPosition({0, 0});
  return rt;
}

Image* Fill(RectTransform& rt, Color color, bool raycastTarget) {
  auto* img = rt.gameObject().AddComponent<Image>();
  img->color = color;
  img->raycastTarget = raycastTarget;
  return img;
}

// Sprites are shared by name for the whole run. The texture is asked for on each call, and when it
// is a different object from the cached sprite's, the sprite is made again, so it does not keep
// pointing at an old texture.
std::shared_ptr<Sprite> MenuSprite(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Sprite>> cache;
  auto tex = Texture2D::Load("textures/menu/" + name + ".png");
  if (!tex) return nullptr;
  auto& s = cache[name];
  if (!s || s->texture() != tex)
    s = Sprite::Create(tex, engine::Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())});
  return s;
}

Image* Rounded(RectTransform& rt, Color color, bool raycastTarget) {
  Image* img = Fill(rt, color, raycastTarget);
  if (auto s = MenuSprite("frame")) {
    img->sprite = s;
    img->imageType = Image::Type::Sliced;
    img->border = {48, 48, 48, 48};
    img->pixelsPerUnitMultiplier = 3.2f;  // corners of 15 layout units, sharp up to 3x
  }
  return img;
}

namespace {
// A soft shadow behind a rectangle: fills it and reaches `spread` beyond, offset down and right.
void Shadow(RectTransform& shadow, float spread, float strength) {
  // A spread of 14 makes the shadow 28 larger each way and shifts it by 4.9 right and 7 down. With
  // a centred pivot it then shows 18.9 at the right and 21 below, but only 9.1 at the left and 7
  // above.
  shadow.setAnchorMin({0, 0});
  shadow.setAnchorMax({1, 1});
  shadow.setSizeDelta({2 * spread, 2 * spread});
  shadow.setAnchoredPosition({spread * 0.35f, -spread * 0.5f});
  Image* img = Fill(shadow, Color{0, 0, 0, strength});
  if (auto s = MenuSprite("shadow")) {
    img->sprite = s;
    img->imageType = Image::Type::Sliced;
    img->border = {64, 64, 64, 64};
    img->pixelsPerUnitMultiplier = 2.0f;
  } else {
    // Without the soft picture this is a hard-edged rectangle, so the palette's weaker shade
    // replaces `strength`.
    img->color = palette::kShadow;
  }
}
}  // namespace

Image* Picture(RectTransform& rt, const std::string& name, Color tint) {
  Image* img = Fill(rt, tint);
  img->sprite = MenuSprite(name);
  return img;
}

GameObject* Panel(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, Color color) {
  RectTransform* rt = Rect(parent, name, position, size);
  // The shadow is the panel's first child, drawn below everything else of it;
  // the panel's own picture is a second child so the shadow can lie under it.
  Shadow(*Stretch(rt->gameObject(), "Shadow"), 14, 1.0f);
  // The face takes pointer hits, so the panel covers what lies behind it.
  Image* face = Rounded(*Stretch(rt->gameObject(), "Face"), color, true);
  (void)face;
  // The outer object is returned, not the face: children added to it later come after the face and
  // are drawn over it.
  return &rt->gameObject();
}

Text* Label(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, int fontSize, TextAnchor alignment,
            Color color, Vec2 anchor) {
  RectTransform* rt = Rect(parent, name, position, size, anchor);
  auto* t = rt->gameObject().AddComponent<Text>();
  t->fontSize = fontSize;
  t->alignment = alignment;
  t->color = color;
  // Labels let the pointer through, so a caption does not take the hits meant for its button's
  // face.
  t->raycastTarget = false;
  return t;
}

void AddFocusFrame(GameObject& control, float width) {
  GameObject* frame = GameObject::CreateChild(control, "Focus");
  auto* frt = frame->AddComponent<RectTransform>();
  frt->setAnchorMin({0, 0});
  frt->setAnchorMax({1, 1});
  frt->setSizeDelta({0, 0});
  const float w = width, out = 4;
  struct Bar { Vec2 anchorMin, anchorMax, pos, size; };
  // For a width of 5 the top bar is 18 wider than the control and 5 thick. Its centre lies 4 above
  // the edge, so with a centred pivot it covers 1.5 to 6.5 outside. The longer top and bottom bars
  // close the corners.
  const Bar bars[] = {{{0, 1}, {1, 1}, {0, out}, {2 * out + 2 * w, w}},
                      {{0, 0}, {1, 0}, {0, -out}, {2 * out + 2 * w, w}},
                      {{0, 0}, {0, 1}, {-out, 0}, {w, 2 * out}},
                      {{1, 0}, {1, 1}, {out, 0}, {w, 2 * out}}};
  for (const Bar& bar : bars) {
    GameObject* g = GameObject::CreateChild(*frame, "Bar");
    auto* brt = g->AddComponent<RectTransform>();
    brt->setAnchorMin(bar.anchorMin);
    brt->setAnchorMax(bar.anchorMax);
    brt->setSizeDelta(bar.size);
    brt->setAnchoredPosition(bar.pos);
    Fill(*brt, palette::kFocus);
  }
  // Hidden until FocusFrame receives OnSelect.
  frame->SetActive(false);
  control.AddComponent<FocusFrame>()->frame = frame;
}

Button* MakeButton(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, const std::string& caption,
                   int fontSize, Color color) {
  RectTransform* rt = Rect(parent, name, position, size);
  Shadow(*Stretch(rt->gameObject(), "Shadow"), 8, 0.6f);
  Image* img = Rounded(*Stretch(rt->gameObject(), "Face"), color, true);
  auto* b = rt->gameObject().AddComponent<Button>();
  // The state colours below tint the face only; shadow and caption keep theirs.
  b->targetGraphic = img;
  // Under the pointer a control brightens, pressed it darkens, with the keys'
  // focus it is lit a little and framed (FocusFrame below).
  b->colors.highlightedColor = {1.22f, 1.22f, 1.22f, 1};
  b->colors.selectedColor = {1.1f, 1.1f, 1.1f, 1};
  b->colors.pressedColor = {0.68f, 0.68f, 0.68f, 1};
  b->colors.disabledColor = {0.5f, 0.5f, 0.5f, 1};  // opaque: no shadow shows through
  b->colors.fadeDuration = 0.06f;
  // CaptionOf finds this child by its name, so the two must stay the same. The reduced size leaves
  // 6 free at each side and 2 above and below.
  Text* t = Label(rt->gameObject(), "Caption", {0, 0}, size - Vec2{12, 4}, fontSize, TextAnchor::MiddleCenter,
                  palette::kTextDark);
  t->fontStyle = FontStyle::Bold;
  t->setText(caption);
  AddFocusFrame(rt->gameObject(), 5);
  return b;
}

// Null when the button has no child "Caption" or that child has no Text, so callers must check.
Text* CaptionOf(Button& b) {
  GameObject* c = b.gameObject().FindChild("Caption");
  return c ? c->GetComponent<Text>() : nullptr;
}

}  // namespace cragway::menu

namespace cragway {
ENGINE_REGISTER_COMPONENT(FocusFrame)
}  // namespace cragway
