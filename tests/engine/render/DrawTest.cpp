// Drawing through the GL device and reading the pixels back.
#include <filesystem>
#include <fstream>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Projector.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "tests/engine/render/GlTestSupport.h"
#include "tests/engine/render/RideScene.h"

using namespace engine;

namespace cragway::test {
namespace {

// The untilted camera sits at z = -10 and sees the z = 0 plane, where the tests put most of their
// shapes. The size is half the view's height: with 5 the view runs from y = -5 to 5, and at 160 x
// 120 pixels one unit is 12 pixels, so x runs from about -6.67 to 6.67.
Camera* OrthoCamera(Color background, float size = 5) {
  GameObject* g = GameObject::Create("Main Camera");
  g->setTag("MainCamera");
  g->transform().setPosition({0, 0, -10});
  Camera* c = g->AddComponent<Camera>();
  c->orthographic = true;
  c->orthographicSize = size;
  c->backgroundColor = background;
  return c;
}

// A quad from (x0, y0) to (x1, y1) at depth z, clockwise seen from the camera.
std::shared_ptr<Mesh> Quad(float x0, float y0, float x1, float y1, float z = 0) {
  auto m = std::make_shared<Mesh>();
  m->setVertices({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}});
  m->setUV(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  // Both triangles go round the same way, (bottom left, top left, top right) and (bottom left, top
  // right, bottom right). If one were reversed, half the quad would be culled.
  m->setTriangles({0, 1, 2, 0, 2, 3});
  return m;
}

// Returns the renderer so that a caller can reach the object through gameObject() and set its
// layer or name. Mesh and material may be shared between quads.
MeshRenderer* AddQuad(const std::shared_ptr<Mesh>& mesh, std::shared_ptr<Material> mat) {
  GameObject* g = GameObject::Create("Quad");
  g->AddComponent<MeshFilter>()->setSharedMesh(mesh);
  auto* r = g->AddComponent<MeshRenderer>();
  r->setSharedMaterial(std::move(mat));
  return r;
}

// Four pixels at 1 pixel per unit make a sprite 4 units wide, pivoted at its centre; tests bring
// it to size with the local scale.
std::shared_ptr<Sprite> WhiteSprite() {
  auto t = std::make_shared<Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) t->SetPixel(x, y, Color::White());
  t->Apply();
  return Sprite::Create(t, {0, 0, 4, 4}, {0.5f, 0.5f}, 1);
}

using DrawTest = GlTest;

TEST_F(DrawTest, OrthographicCameraDrawsAColouredQuad) {
  OrthoCamera({0, 0, 0, 1});
  auto red = std::make_shared<Material>("Unlit/Color");
  red->setColor({1, 0, 0, 1});
  // Covers the left half of the view (the view is 5 * 4/3 units wide each way).
  AddQuad(Quad(-7, -5, 0, 5), red);
  Frames(1);
  auto px = ReadScreen();
  // Column 40 is world x = (40 - 80) / 12 = -3.33, inside the quad, and column 120 is x = 3.33, on
  // the background. Both keep well clear of the edge at x = 0.
  EXPECT_TRUE(Near(px->GetPixel(kWidth / 4, kHeight / 2), {255, 0, 0}));
  EXPECT_TRUE(Near(px->GetPixel(3 * kWidth / 4, kHeight / 2), {0, 0, 0}));
  EXPECT_GE(RenderDevice::current()->stats().drawCalls, 1);
}

// Uses the corner order of Quad with the triangles reversed. The square covers the middle of the
// view, so the centre pixel would be green if back faces were drawn.
TEST_F(DrawTest, BackFacesAreNotDrawn) {
  OrthoCamera({0, 0, 0, 1});
  auto green = std::make_shared<Material>("Unlit/Color");
  green->setColor({0, 1, 0, 1});
  auto m = std::make_shared<Mesh>();
  m->setVertices({{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}});
  m->setTriangles({0, 2, 1, 0, 3, 2});  // counterclockwise: its back faces the camera
  AddQuad(m, green);
  Frames(1);
  EXPECT_TRUE(Near(ReadScreen()->GetPixel(kWidth / 2, kHeight / 2), {0, 0, 0}));
}

// For alpha 0.25, red and green are 0.25 * 255 = 63.75, which rounds to 64, while blue is full in
// both sprite and background and stays 255.
struct GhostCase {
  float alpha;
  Rgb expected;  // white at alpha over blue (0, 0, 1)
};

class GhostBlend : public GlTest, public ::testing::WithParamInterface<GhostCase> {};

TEST_P(GhostBlend, AlphaScalesOpacityOverTheBackground) {
  OrthoCamera({0, 0, 1, 1});
  GameObject* g = GameObject::Create("Ghost");
  auto* sr = g->AddComponent<SpriteRenderer>();
  sr->sprite = WhiteSprite();
  g->transform().setLocalScale({3, 3, 1});
  // A separate material is built from the default sprite one under the ghost shader, so setting
  // _Alpha does not change the default that other sprites draw with.
  auto ghost = std::make_shared<Material>(*SpriteRenderer::defaultMaterial(), "Sprites/Ghost");
  ghost->SetFloat("_Alpha", GetParam().alpha);
  sr->setSharedMaterial(ghost);
  Frames(1);
  EXPECT_TRUE(Near(ReadScreen()->GetPixel(kWidth / 2, kHeight / 2), GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Alphas, GhostBlend,
                         ::testing::Values(GhostCase{0.25f, {64, 64, 255}}, GhostCase{1.0f, {255, 255, 255}},
                                           GhostCase{0.0f, {0, 0, 255}}));

TEST_F(DrawTest, RenderTextureToPngAndBack) {
  Camera* cam = OrthoCamera({0, 0, 0, 1});
  cam->targetTexture = std::make_shared<RenderTexture>(64, 32);
  auto red = std::make_shared<Material>("Unlit/Color");
  red->setColor({1, 0, 0, 1});
  auto green = std::make_shared<Material>("Unlit/Color");
  green->setColor({0, 1, 0, 1});
  // The quads reach 20 units to each side, past the edges of the view, and meet at x = 0. The left
  // half of the target is therefore red and the right half green, with the border at column 32.
  AddQuad(Quad(-20, -10, 0, 10), red);
  AddQuad(Quad(0, -10, 20, 10), green);

  // The picture routine's steps: render once, read into RGB24 without mipmaps.
  RenderTexture::setActive(cam->targetTexture.get());
  // Renders directly instead of through Frames. ReadPixels takes its pixels from the active render
  // texture, so the target has to stay active until the read is done.
  cam->Render();
  Texture2D picture(64, 32, TextureFormat::RGB24, false);
  ASSERT_TRUE(picture.ReadPixels({0, 0, 64, 32}, 0, 0));
  // setActive was given a raw pointer to a texture the camera owns; clearing it points later reads
  // at the window again.
  RenderTexture::setActive(nullptr);
  EXPECT_TRUE(Near(picture.GetPixel(10, 16), {255, 0, 0}));
  EXPECT_TRUE(Near(picture.GetPixel(54, 16), {0, 255, 0}));

  std::vector<uint8_t> png = picture.EncodeToPNG();
  // Eight bytes is the length of the PNG signature alone, so a usable picture must be longer.
  ASSERT_GT(png.size(), 8u);
  auto file = std::filesystem::temp_directory_path() / "cragway-rt-roundtrip.png";
  // The temporary stream is flushed and closed at the end of this statement. The file is not read
  // back: the decode below works on the bytes in memory.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

  // Starts at 1 x 1 so that the size checked below can only come from the PNG.
  Texture2D decoded(1, 1);
  ASSERT_TRUE(decoded.LoadImage(png));
  ASSERT_EQ(decoded.width(), 64);
  ASSERT_EQ(decoded.height(), 32);
  // The steps of 7 and 9 give 5 rows of 8 samples, on both sides of the colour border. PNG is
  // lossless, so the colours are compared exactly and not with Near.
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9) ASSERT_EQ(decoded.GetPixel(x, y), picture.GetPixel(x, y)) << x << "," << y;
}

TEST_F(DrawTest, SpritesSharingMaterialAndTextureDrawInOneCall) {
  OrthoCamera({0, 0, 0, 1});
  auto sprite = WhiteSprite();
  for (int i = 0; i < 60; ++i) {
    GameObject* g = GameObject::Create("S");
    // Ten columns 0.8 apart and six rows 1 apart; i / 10 is an integer division. Sprite 37 is in
    // column 7, row 3, at (1.6, 0). The whole grid lies within the view.
    g->transform().setPosition({-4.0f + static_cast<float>(i % 10) * 0.8f, -3.0f + static_cast<float>(i / 10), 0});
    g->transform().setLocalScale({0.5f, 0.5f, 1});
    g->AddComponent<SpriteRenderer>()->sprite = sprite;
  }
  Frames(1);
  // The counts are exact: all 60 sprites use the default material and one texture, and one sprite
  // breaking the batch would raise them.
  EXPECT_EQ(RenderDevice::current()->stats().drawCalls, 1);
  EXPECT_EQ(RenderDevice::current()->stats().batches, 1);
}

TEST_F(DrawTest, ProjectorDarkensOnlyLayersItFallsOn) {
  OrthoCamera({0, 0, 0, 1});
  auto white = std::make_shared<Material>("Unlit/Color");
  white->setColor({1, 1, 1, 1});
  // Both halves use the same white material, so a difference between them at the end can only come
  // from the projector.
  MeshRenderer* left = AddQuad(Quad(-7, -5, 0, 5), white);
  MeshRenderer* right = AddQuad(Quad(0, -5, 7, 5), white);
  left->gameObject().setLayer(10);
  right->gameObject().setLayer(0);
  // A black blob texture, projected straight ahead over the whole view.
  auto blob = std::make_shared<Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) blob->SetPixel(x, y, {0, 0, 0, 0.5f});
  auto mat = std::make_shared<Material>("Projector/Multiply");
  mat->SetTexture("_ShadowTex", blob);
  GameObject* pg = GameObject::Create("Blob");
  pg->transform().setPosition({0, 0, -5});
  auto* p = pg->AddComponent<Projector>();
  p->orthographic = true;
  p->orthographicSize = 10;
  // From z = -5 the projection reaches from z = -4.9 to 5. Both quads, at z = 0, are inside it,
  // which leaves the layer mask to tell them apart.
  p->nearClipPlane = 0.1f;
  p->farClipPlane = 10;
  p->material = mat;
  // A set bit means the layer is skipped. The complement of bit 10 skips every layer but 10, so
  // the left quad is darkened and the right one, on layer 0, is not. Black at alpha 0.5 over white
  // leaves 127.5, hence 128.
  p->ignoreLayers = ~(1u << 10);
  Frames(1);
  auto px = ReadScreen();
  EXPECT_TRUE(Near(px->GetPixel(kWidth / 4, kHeight / 2), {128, 128, 128}));
  EXPECT_TRUE(Near(px->GetPixel(3 * kWidth / 4, kHeight / 2), {255, 255, 255}));
}

// Post effects run in the order they were added, each on the last one's
// result; an effect whose owner is inactive is left out.
TEST_F(DrawTest, PostEffectsRunInOrderAndSkipInactiveOwners) {
  Camera* cam = OrthoCamera({0, 0, 1, 1});
  auto red = std::make_shared<Material>("Unlit/Color");
  red->setColor({1, 0, 0, 1});
  AddQuad(Quad(-7, -5, 0, 5), red);  // the left half red, the right half the blue background
  // With alpha 0.5 a pass gives the halfway mix of the picture so far and _Background.
  auto fade = [](Color background, float alpha) {
    auto m = std::make_shared<Material>("Hidden/AlphaFade");
    m->SetColor("_Background", background);
    m->SetFloat("_Alpha", alpha);
    return m;
  };
  GameObject* toGreen = GameObject::Create("ToGreen");
  GameObject* toBlack = GameObject::Create("ToBlack");
  cam->AddPostEffect(&toGreen->transform(), fade({0, 1, 0, 1}, 0.5f));
  cam->AddPostEffect(&toBlack->transform(), fade({0, 0, 0, 1}, 0.5f));
  Frames(1);
  auto both = ReadScreen();
  // Red goes (1, 0, 0), (0.5, 0.5, 0), (0.25, 0.25, 0), which is 64, 64, 0. In the opposite order
  // it would end as (0.25, 0.5, 0), so the expected values also fix the order.
  EXPECT_TRUE(Near(both->GetPixel(kWidth / 4, kHeight / 2), {64, 64, 0}));
  EXPECT_TRUE(Near(both->GetPixel(3 * kWidth / 4, kHeight / 2), {0, 64, 64}));
  // The effect stays registered on the camera; only its owner is switched off. One mix with green
  // remains, so red gives 128, 128, 0.
  toBlack->SetActive(false);
  Frames(1);
  auto one = ReadScreen();
  EXPECT_TRUE(Near(one->GetPixel(kWidth / 4, kHeight / 2), {128, 128, 0}));
  EXPECT_TRUE(Near(one->GetPixel(3 * kWidth / 4, kHeight / 2), {0, 128, 128}));
}

TEST_F(DrawTest, HardShadowsFollowTheQualitySetting) {
  OrthoCamera({0, 0, 0, 1});
  GameObject* lg = GameObject::Create("Sun");
  lg->transform().setEulerAngles({0, 26.565f, 0});  // along (0.447, 0, 0.894): one unit across per two deep
  Light* sun = lg->AddComponent<Light>();
  sun->ambient = {0.2f, 0.2f, 0.2f, 1};
  sun->shadowStrength = 0.6f;
  auto lit = std::make_shared<Material>("Lit/Texture");
  AddQuad(Quad(-6, -4, 6, 4, 0), lit)->gameObject().setName("Receiver");
  // The caster is 2 units in front of the receiver, so its shadow lands 1 unit to the right: x
  // from -2..-1 becomes -1..0. Seen from the camera, the shadow is beside the caster and not
  // hidden behind it.
  AddQuad(Quad(-2, -1, -1, 1, -2), lit)->gameObject().setName("Caster");
  // World (-0.5, 0) is in the caster's shadow; (3, 0) is not.
  auto at = [](float x, float y) { return Vec2{80 + x * 12, 60 + y * 12}; };
  QualitySettings::SetQualityLevel(3);
  Frames(1);
  auto on = ReadScreen();
  // Only the shadow setting changes between the two frames, so the shaded pixel turning white is
  // due to it alone.
  QualitySettings::setShadows(ShadowQuality::Disable);
  Frames(1);
  auto off = ReadScreen();
  // The quality settings are static and would otherwise carry over into later tests.
  QualitySettings::Reset();
  // At 12 pixels per unit around the centre (80, 60) these are pixels (74, 60) and (116, 60).
  Vec2 shade = at(-0.5f, 0), open = at(3, 0);
  EXPECT_TRUE(Near(on->GetPixel(static_cast<int>(open.x), static_cast<int>(open.y)), {255, 255, 255}));
  // The sun meets the receiver at a cosine of 0.894. A shadow of strength 0.6 leaves 0.4 of that:
  // 0.2 + 0.4 * 0.894 = 0.558, or 142. Unshadowed, 0.2 + 0.894 exceeds 1 and is clamped to 255.
  EXPECT_TRUE(Near(on->GetPixel(static_cast<int>(shade.x), static_cast<int>(shade.y)), {142, 142, 142}, 6));
  EXPECT_TRUE(Near(off->GetPixel(static_cast<int>(shade.x), static_cast<int>(shade.y)), {255, 255, 255}));
}

TEST_F(DrawTest, TextMeshInLatinAndDevanagariCoversPixels) {
  if (!text::FontsAvailable()) SKIP_OR_FAIL() << "fonts-dejavu-core is not installed";
  OrthoCamera({0, 0, 0, 1}, 2);
  for (const char* s : {"Hello", "नमस्ते"}) {
    // Clears the last word away so that the pixel count is for one string. The camera goes with it
    // and has to be made again.
    Runtime::Reset();
    OrthoCamera({0, 0, 0, 1}, 2);
    GameObject* g = GameObject::Create("Text");
    auto* t = g->AddComponent<TextMesh>();
    t->setText(s);
    t->setFontSize(100);
    t->setCharacterSize(0.1f);
    t->setAnchor(TextAnchor::MiddleCenter);
    Frames(1);
    auto px = ReadScreen();
    int lit = 0;
    for (int y = 0; y < px->height(); ++y)
      for (int x = 0; x < px->width(); ++x) lit += px->GetPixel(x, y).r > 0.5f;
    // The lower bound shows that glyphs were drawn at all; the upper one, half of the 19200
    // pixels, rules out solid blocks in place of letters.
    EXPECT_GT(lit, 100) << s;
    EXPECT_LT(lit, kWidth * kHeight / 2) << s;
  }
}

TEST_F(DrawTest, RideScenePicture) {
  // Writes the picture of the test scene; the render notes show what it should look like.
  Window::instance()->SetSize(960, 540);
  BuildRideScene(2000, 60, 200);
  Frames(3);
  auto file = std::filesystem::temp_directory_path() / "cragway-ride-scene.png";
  std::string error;
  ASSERT_TRUE(ScreenCapture::SaveLastFrame(file.string(), error)) << error;
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // ReadScreen takes its size from Screen, so it follows the larger window. Row 0 is at the
  // bottom, which puts height - 5 near the top edge.
  auto px = ReadScreen();
  // Sky at the top, not the black of an empty frame.
  EXPECT_TRUE(Near(px->GetPixel(10, px->height() - 5), {140, 191, 242}, 4));
  // The window is kept for the whole process, and the other tests reckon their sample points in
  // kWidth and kHeight.
  Window::instance()->SetSize(kWidth, kHeight);
}

}  // namespace
}  // namespace cragway::test
