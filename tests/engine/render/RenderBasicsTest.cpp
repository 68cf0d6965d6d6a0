// Scene-side rendering types that need no GPU: camera mapping, meshes,
// materials, picture decoding, text shaping, particles and loading from data.
#include <cstring>
#include <functional>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/text/TextShaper.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TempAssets.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

using RenderBasics = WorldTest;

// Compares axis by axis, so a failure says which coordinate is off.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(RenderBasics, CameraMapsWorldAndScreenBothWays) {
  // At 800 x 600 with size 3 the view is 8 x 6 units, so one unit is 100 pixels and the expected
  // values can be worked out by hand.
  Screen::SetSize(800, 600);
  GameObject* g = GameObject::Create("Cam");
  g->transform().setPosition({10, 2, -10});
  Camera* c = g->AddComponent<Camera>();
  c->orthographicSize = 3;
  // Orthographic: the centre maps to the middle, the top edge is size units up.
  ExpectNear(c->WorldToScreenPoint({10, 2, 0}), {400, 300, 10});
  // The point is 3 units above the camera's y of 2: 300 + 3 * 100 = 600, the top edge. The third
  // coordinate is the distance in front of the camera, from z = -10 to 0.
  ExpectNear(c->WorldToScreenPoint({10, 5, 0}), {400, 600, 10});
  // The bottom right corner is 4 units right of and 3 below the camera's (10, 2).
  ExpectNear(c->ScreenToWorldPoint({800, 0, 10}), {10 + 4, -1, 0});
  // Viewport coordinates run from 0 to 1, so this is the middle of the top edge.
  ExpectNear(c->ViewportToWorldPoint({0.5f, 1, 10}), {10, 5, 0});
  // Perspective: a round trip through the screen lands where it started.
  c->orthographic = false;
  c->fieldOfView = 25;
  // Two points at different depths, because in perspective the depth returned in s.z decides where
  // the way back ends.
  for (Vec3 p : {Vec3{11, 3, 5}, Vec3{8, 1, 30}}) {
    Vec3 s = c->WorldToScreenPoint(p);
    ExpectNear(c->ScreenToWorldPoint(s), p, 1e-2f);
  }
  // The screen size is static state; the 800 x 600 set above should not be left for the next test.
  Screen::SetSize(1280, 720);
}

TEST_F(RenderBasics, MainCameraIsTheEnabledOneTaggedMainCamera) {
  GameObject* other = GameObject::Create("Other");
  other->AddComponent<Camera>();
  // An enabled camera without the tag is not taken as a substitute.
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject* g = GameObject::Create("Main");
  g->setTag("MainCamera");
  Camera* c = g->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), c);
  c->setEnabled(false);
  // Disabling the tagged camera takes effect at once, and the lookup again does not fall back to
  // the untagged one.
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderBasics, MeshVerticesUpdateInPlaceAndIndicesAreChecked) {
  Mesh m;
  m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  // Kept to show that setting the same number of vertices again reuses the storage. The bounds
  // must still follow the new positions, so the top moves from 1 to 2.
  const Vec3* before = m.vertices().data();
  m.setVertices({{0, 0, 0}, {0, 2, 0}, {2, 0, 0}});
  EXPECT_EQ(m.vertices().data(), before);
  EXPECT_FLOAT_EQ(m.bounds().max().y, 2);
  LogCapture log;
  // With three vertices the highest valid index is 2.
  EXPECT_FALSE(m.setTriangles({0, 1, 3}, 0));
  EXPECT_TRUE(log.contains("out of range"));
  // Two indices do not make a whole triangle.
  EXPECT_FALSE(m.setTriangles({0, 1}, 0));
  ASSERT_TRUE(m.setTriangles({0, 1, 2}, 0));
  // Goes into a second submesh. allTriangles then joins both lists, 3 + 3 = 6 indices, with
  // nothing left from the two refused calls.
  ASSERT_TRUE(m.setTriangles({0, 2, 1}, 1));
  EXPECT_EQ(m.subMeshCount(), 2);
  EXPECT_EQ(m.allTriangles().size(), 6u);
  // Clockwise seen from the front: the normal faces the viewer (-z).
  Mesh front;
  front.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  front.setTriangles({0, 1, 2});
  front.RecalculateNormals();
  // The first edge (0, 1, 0) crossed with the second (1, 0, 0) gives (0, 0, -1).
  ExpectNear(front.normals()[0], {0, 0, -1});
}

TEST_F(RenderBasics, MaterialAccessCopiesOnlyForThatRenderer) {
  auto shared = std::make_shared<Material>("Unlit/Color");
  shared->setColor({1, 0, 0, 1});
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  auto* ra = a->AddComponent<MeshRenderer>();
  auto* rb = b->AddComponent<MeshRenderer>();
  ra->setSharedMaterial(shared);
  rb->setSharedMaterial(shared);
  // The first material() call gives this renderer its own copy and puts it in place of the shared
  // one, so colouring it green leaves the other renderer and the original red.
  Material* own = ra->material();
  own->setColor({0, 1, 0, 1});
  EXPECT_EQ(ra->material(), own);  // made once
  // From here on sharedMaterial() of this renderer also returns the copy.
  EXPECT_EQ(ra->sharedMaterial().get(), own);
  EXPECT_EQ(rb->sharedMaterial(), shared);
  EXPECT_EQ(shared->color(), (Color{1, 0, 0, 1}));
}

TEST_F(RenderBasics, UnknownShaderIsVisibleNotSilent) {
  LogCapture log;
  Material m("Sprites/Nope");
  EXPECT_TRUE(log.contains(LogLevel::Error, "Sprites/Nope"));
  // Construction still succeeds: the material falls back to a shader that exists and turns
  // magenta, so the mistake shows on screen as well as in the log.
  EXPECT_EQ(m.shader().name(), "Unlit/Color");
  EXPECT_EQ(m.color(), (Color{1, 0, 1, 1}));
}

TEST_F(RenderBasics, HostilePicturesAreRefused) {
  // Makes a PNG signature and header chunk with the given size and nothing after it, so a huge
  // picture can be claimed in a few bytes.
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the highest byte first: 100000 is written as 00 01 86 a0.
    for (uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The 8000 x 8000 case has sides far below the huge width but claims 64 million pixels, so the
  // area has to be limited as well as the sides. The last case has an ordinary size and must be
  // refused all the same.
  std::vector<Case> cases = {
      {"empty", {}},
      {"not a PNG", std::vector<uint8_t>(64, 'x')},
      {"huge width", png(100000, 10)},
      {"huge area", png(8000, 8000)},
      {"zero size", png(0, 5)},
      {"header only", png(4, 4)},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // An unusual starting size shows that a refused load leaves the texture as it was.
    Texture2D t(2, 3);
    EXPECT_FALSE(t.LoadImage(c.bytes)) << c.what;
    EXPECT_EQ(t.width(), 2) << c.what;
    EXPECT_EQ(t.height(), 3) << c.what;
  }
}

// Loaded pictures are decoded once and shared, across worlds too, until
// their file changes; a broken file is reported at every load.
TEST_F(RenderBasics, LoadedTexturesAreSharedUntilTheirFileChanges) {
  TempAssets assets;
  // Makes a PNG of one plain colour, so the size and colour of a loaded texture tell which version
  // of the file it came from.
  auto png = [](int w, int h, Color c) {
    Texture2D t(w, h, TextureFormat::RGBA32, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t.SetPixel(x, y, c);
    return t.EncodeToPNG();
  };
  const std::string path = "textures/cache-probe.png";
  assets.Write(path, png(2, 2, {1, 0, 0, 1}));
  auto first = Texture2D::Load(path);
  ASSERT_NE(first, nullptr);
  // Compares the shared pointers, so this asks for the very same texture and not just equal
  // pixels.
  EXPECT_EQ(Texture2D::Load(path), first);
  Runtime::Reset();
  EXPECT_EQ(Texture2D::Load(path), first) << "an unchanged file is not decoded again";

  assets.Write(path, png(4, 2, {0, 1, 0, 1}));
  // Each changed file is loaded after a Reset; what a load within the same world would return is
  // not tested here.
  Runtime::Reset();
  auto wider = Texture2D::Load(path);
  ASSERT_NE(wider, nullptr);
  EXPECT_NE(wider, first);
  EXPECT_EQ(wider->width(), 4);
  EXPECT_EQ(first->width(), 2) << "holders keep the texture they had";

  std::vector<uint8_t> blue = png(4, 2, {0, 0, 1, 1});
  // The blue file must be as long as the green one, so that its size cannot give the change away.
  // That is why the file is touched as well.
  ASSERT_EQ(blue.size(), png(4, 2, {0, 1, 0, 1}).size());
  assets.Write(path, blue);
  assets.Touch(path);
  Runtime::Reset();
  auto same = Texture2D::Load(path);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetPixel(1, 1), (Color{0, 0, 1, 1}));

  assets.Write(path, std::vector<uint8_t>(64, 'x'));
  // The second pass checks that a failure is not remembered silently: each pass has its own
  // LogCapture, so each load must log its own message. The good texture loaded earlier from this
  // path must not come back either.
  for (int i = 0; i < 2; ++i) {
    Runtime::Reset();
    LogCapture log;
    EXPECT_EQ(Texture2D::Load(path), nullptr);
    EXPECT_TRUE(log.contains("could not be read")) << "load " << i;
  }
}

// A loaded picture is sized from its file at once; its pixels are the file's
// whichever way they are first asked for, and a change to one pixel keeps
// the others. A damaged or cut-off file is refused at load, as before.
TEST_F(RenderBasics, LoadedPicturesGiveTheirFilesPixelsAndDamagedFilesAreRefused) {
  TempAssets assets;
  // Width and height differ, two opposite corners are coloured and one is half transparent, so
  // swapped axes, a flip or a lost alpha would show.
  Texture2D source(3, 2, TextureFormat::RGBA32, false);
  source.SetPixel(0, 0, {1, 0, 0, 1});
  source.SetPixel(2, 1, {0, 0, 1, 0.5f});
  const std::vector<uint8_t> png = source.EncodeToPNG();
  ASSERT_FALSE(png.empty());

  // A way of touching a freshly loaded texture first; the check gets the texture before its pixels
  // have been asked for.
  struct Read {
    const char* how;
    std::function<void(Texture2D&)> check;
  };
  const std::vector<Read> reads = {
      {"GetPixel", [&](Texture2D& t) { EXPECT_EQ(t.GetPixel(2, 1), source.GetPixel(2, 1)); }},
      {"rawData", [&](Texture2D& t) { EXPECT_EQ(t.rawData(), source.rawData()); }},
      {"SetPixel then GetPixel",
       [&](Texture2D& t) {
         // Writes before anything is read. The untouched corner must still come out red, which
         // fails if the write lands in a blank buffer.
         t.SetPixel(1, 0, {0, 1, 0, 1});
         EXPECT_EQ(t.GetPixel(1, 0), (Color{0, 1, 0, 1}));
         EXPECT_EQ(t.GetPixel(0, 0), (Color{1, 0, 0, 1}));
       }},
      {"EncodeToPNG",
       [&](Texture2D& t) {
         // Encoding is the first use here, so it must work on the file's pixels. Decoding the
         // result again lets the raw data be compared with the source.
         Texture2D back(1, 1);
         ASSERT_TRUE(back.LoadImage(t.EncodeToPNG()));
         EXPECT_EQ(back.rawData(), source.rawData());
       }},
  };
  for (const Read& r : reads) {
    // r refers into the vector, so the pointer difference is its index: the third entry uses
    // lazy-2. Separate paths matter because loads are cached, and a shared one could return a
    // texture whose pixels an earlier entry had already asked for.
    const std::string path = std::string("textures/lazy-") + std::to_string(&r - reads.data()) + ".png";
    assets.Write(path, png);
    auto t = Texture2D::Load(path);
    ASSERT_NE(t, nullptr) << r.how;
    EXPECT_EQ(t->width(), 3) << r.how;
    EXPECT_EQ(t->height(), 2) << r.how;
    r.check(*t);
  }

  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Flips a single bit in a copy, leaving the length as it was.
  auto flipped = [&](size_t at) {
    std::vector<uint8_t> b = png;
    b[at] ^= 0x40;
    return b;
  };
  std::vector<uint8_t> longer = png;
  longer.push_back(0);
  // A PNG ends in a 12-byte end chunk, preceded by the 4-byte checksum of the image data. Cutting
  // 12 removes just the end chunk, and cutting 20 also takes the checksum and 4 data bytes. The
  // byte flipped at size - 20 is the first of those 4, and offset 24 is in the header chunk just
  // after width and height.
  const std::vector<Damage> damages = {
      {"cut short", std::vector<uint8_t>(png.begin(), png.end() - 20)},
      {"cut before its end chunk", std::vector<uint8_t>(png.begin(), png.end() - 12)},
      {"a byte of the image data changed", flipped(png.size() - 12 - 8)},
      {"a byte of the header chunk changed", flipped(24)},
      {"bytes after the end", longer},
  };
  for (const Damage& d : damages) {
    assets.Write("textures/damaged.png", d.bytes);
    // All cases use one path, so the world is reset before each load.
    Runtime::Reset();
    LogCapture log;
    EXPECT_EQ(Texture2D::Load("textures/damaged.png"), nullptr) << d.what;
    EXPECT_TRUE(log.contains("could not be read")) << d.what;
  }
}

TEST_F(RenderBasics, PngEncodeDecodeKeepsPixelsAndOrientation) {
  Texture2D t(3, 2, TextureFormat::RGBA32, false);
  t.SetPixel(0, 0, {1, 0, 0, 1});        // bottom left
  t.SetPixel(2, 1, {0, 0, 1, 0.5f});     // top right
  std::vector<uint8_t> png = t.EncodeToPNG();
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.GetPixel(0, 0), t.GetPixel(0, 0));
  EXPECT_EQ(back.GetPixel(2, 1), t.GetPixel(2, 1));
  // A pixel that was never set must survive the round trip like the coloured ones.
  EXPECT_EQ(back.GetPixel(1, 1), t.GetPixel(1, 1));
}

TEST_F(RenderBasics, ShapingBreaksLinesAtTheWidth) {
  if (!text::FontsAvailable()) SKIP_OR_FAIL() << "fonts-dejavu-core is not installed";
  text::TextStyle style;
  style.pixelSize = 20;
  Vec2 one = text::Measure("hello", style);
  EXPECT_GT(one.x, 20);
  EXPECT_NEAR(one.y, text::Shape("x", style).lineHeight, 1e-3f);
  // One and a half words: a second hello never fits beside the first, so each gets its own line.
  style.maxWidth = one.x * 1.5f;
  text::ShapedText t = text::Shape("hello hello hello", style);
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_LE(t.width, style.maxWidth);
  // "hello " is 6 bytes, so the space counts towards the first line and the second starts at the
  // next word.
  EXPECT_EQ(t.lines[1].firstByte, 6u);
  // Explicit breaks and a word longer than the width.
  EXPECT_EQ(text::Shape("a\nb", text::TextStyle{}).lines.size(), 2u);
  // Half a word's width leaves no space to break at, so the word itself has to be split.
  style.maxWidth = one.x * 0.5f;
  EXPECT_GE(text::Shape("hello", style).lines.size(), 2u);
  // CJK breaks between characters.
  text::TextStyle cjk;
  cjk.pixelSize = 20;
  // Room for two characters, with one pixel to spare for rounding. Five characters then make lines
  // of 2, 2 and 1.
  cjk.maxWidth = text::Measure("日本", cjk).x + 1;
  EXPECT_EQ(text::Shape("日本語の文", cjk).lines.size(), 3u);
  // Closing punctuation and small kana never start a line, opening brackets
  // never end one: the break moves back one character instead.
  cjk.maxWidth = 0;
  // The width was set to 0, meaning no wrapping, so that this measurement is not broken at the old
  // limit. The new limit holds three characters.
  cjk.maxWidth = text::Measure("日本語", cjk).x + 1;
  const std::string punctuated = "日本。語の「文」きょ";
  text::ShapedText p = text::Shape(punctuated, cjk);
  // The lines are 日本。, 語の, 「文」 and きょ. Breaking after every third character would also give four
  // lines, with 「 ending the second and ょ starting the last, so it is the loop below that tests
  // the rules.
  ASSERT_EQ(p.lines.size(), 4u);
  for (const text::ShapedLine& line : p.lines) {
    const std::string piece = punctuated.substr(line.firstByte, line.endByte - line.firstByte);
    // rfind with position 0 matches only at the start of the piece, so a result of 0 would mean
    // that the line begins with the mark.
    for (const char* start : {"。", "」", "ょ"}) EXPECT_NE(piece.rfind(start, 0), 0u) << piece;
    // The bracket is 3 bytes long in UTF-8, hence the length check before taking the last 3 bytes.
    EXPECT_FALSE(piece.size() >= 3 && piece.substr(piece.size() - 3) == "「") << piece;
  }
}

// Lines are aligned against the widest line without a wrap width (the block
// runs from 0 to its width, as text meshes anchor it), within the box with one.
TEST_F(RenderBasics, ShapingAlignsLinesInTheirBlock) {
  if (!text::FontsAvailable()) SKIP_OR_FAIL() << "fonts-dejavu-core is not installed";
  // A box of 0 means no wrap width.
  struct Case {
    const char* what;
    text::HorizontalAlign align;
    float box;
  };
  const Case cases[] = {{"left", text::HorizontalAlign::Left, 0},   {"centre", text::HorizontalAlign::Center, 0},
                        {"right", text::HorizontalAlign::Right, 0}, {"centre in a box", text::HorizontalAlign::Center, 400},
                        {"right in a box", text::HorizontalAlign::Right, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text::TextStyle style;
    style.pixelSize = 20;
    style.align = c.align;
    style.maxWidth = c.box;
    // The explicit break gives two lines of unequal width, so that the shorter one has room to
    // move.
    const text::ShapedText t = text::Shape("wide wide line\nshort", style);
    ASSERT_EQ(t.lines.size(), 2u);
    const float room = (c.box > 0 ? c.box : t.width);
    const float k = c.align == text::HorizontalAlign::Left ? 0 : c.align == text::HorizontalAlign::Center ? 0.5f : 1;
    for (const text::ShapedLine& l : t.lines)
      EXPECT_NEAR(t.glyphs[l.firstGlyph].x, (room - l.width) * k, 0.5f) << "first glyph of a line";
  }
}

TEST_F(RenderBasics, DevanagariIsShapedWithItsOwnFont) {
  if (!text::FontsAvailable()) SKIP_OR_FAIL() << "fonts are not installed";
  text::TextStyle style;
  text::ShapedText latin = text::Shape("ab", style);
  // "कि": the vowel sign i is drawn before the consonant it follows.
  text::ShapedText ki = text::Shape("कि", style);
  // Two characters give two glyphs in a font other than the Latin one. Their equal cluster shows
  // that they were shaped as a unit.
  ASSERT_EQ(ki.glyphs.size(), 2u);
  EXPECT_NE(ki.glyphs[0].font, latin.glyphs[0].font);
  EXPECT_EQ(ki.glyphs[0].cluster, ki.glyphs[1].cluster);  // one cluster, reordered
  // Mixed text falls back per script.
  text::ShapedText mixed = text::Shape("Go नमस्ते 日本", style);
  // Collects the distinct fonts used: one each for the Latin, Devanagari and Japanese parts.
  std::set<int> fonts;
  for (auto& g : mixed.glyphs) fonts.insert(g.font);
  EXPECT_EQ(fonts.size(), 3u);
}

TEST_F(RenderBasics, ParticlesEmitBurstStopAndClear) {
  GameObject* g = GameObject::Create("FX");
  auto* p = g->AddComponent<ParticleSystem>();
  p->playOnAwake = false;
  p->rateOverTime = MinMaxCurve(10.0f);
  p->startLifetime = MinMaxCurve(1.0f);
  p->duration = 1;
  p->loop = false;
  p->bursts = {{0.25f, 5, 5}};
  // A frame passes first to show that with playOnAwake off the system does not start by itself.
  Frames(1);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->particleCount(), 0);
  p->Play();
  // The burst has equal minimum and maximum, and nothing dies before 1 s, so the count is exact in
  // spite of the random numbers.
  for (int i = 0; i < 10; ++i) p->Simulate(0.05f);  // 0.5 s: 5 from the rate, 5 from the burst
  EXPECT_EQ(p->particleCount(), 10);
  // Only emission is switched off; the clock runs on, and the ten particles are still younger than
  // their lifetime.
  p->emissionEnabled = false;
  p->Simulate(0.2f);
  EXPECT_EQ(p->particleCount(), 10);
  // Takes the clock from 0.7 to 1.7 s. That is past the duration of 1 s, and also past 1.5 s, when
  // the last particle, born by 0.5 s, has died.
  for (int i = 0; i < 10; ++i) p->Simulate(0.1f);
  EXPECT_FALSE(p->isPlaying());  // a non-looping system ends after its duration
  EXPECT_EQ(p->particleCount(), 0);  // and its particles die after their lifetime
  p->Play();
  // Emit adds its particles at once, without a step, and works although emissionEnabled is still
  // false.
  p->Emit(7);
  EXPECT_EQ(p->particleCount(), 7);
  p->Stop();
  EXPECT_FALSE(p->isEmitting());
  // Stop only ends emission; Clear is what removes the living particles immediately.
  p->Clear();
  EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(RenderBasics, WorldParticlesMoveAndBoundLikeLocalOnesAtTheOrigin) {
  // At an unmoved, unturned object world and local space are the same place:
  // the world-space pass (which folds the box while it moves the particles)
  // must give what the local-space pass gives, frame by frame, through deaths
  // in any order, bursts and an empty system.
  auto make = [](SimulationSpace space) {
    auto* p = GameObject::Create("FX")->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->simulationSpace = space;
    p->rateOverTime = MinMaxCurve(40.0f, 90.0f);
    p->startLifetime = MinMaxCurve(0.05f, 0.6f);
    p->startSpeed = MinMaxCurve(0.5f, 4.0f);
    p->startSize = MinMaxCurve(0.1f, 0.8f);
    p->gravityModifier = 0.7f;
    p->duration = 0.5f;
    p->bursts = {{0.1f, 3, 9}};
    p->Play();
    return p;
  };
  ParticleSystem* world = make(SimulationSpace::World);
  ParticleSystem* local = make(SimulationSpace::Local);
  int nonEmpty = 0;
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(i);
    // The longest lifetime is 0.6 s and the steps average 1/45 s, so the 30 frames up to the
    // restart last about 0.67 s, enough for the system to run empty.
    if (i == 70) world->Stop(), local->Stop();  // let every particle die
    if (i == 100) world->Play(), local->Play();
    // Uneven steps, so that agreement does not depend on one frame time.
    const float dt = i % 3 == 0 ? 1.0f / 30 : 1.0f / 60;
    world->Simulate(dt);
    local->Simulate(dt);
    ASSERT_EQ(world->particleCount(), local->particleCount());
    Bounds w = world->bounds(), l = local->bounds();
    // Exact equality on purpose: both passes must do the same arithmetic on the same random
    // sequence, and a tolerance would hide a small drift.
    EXPECT_EQ(w.center.x, l.center.x);
    EXPECT_EQ(w.center.y, l.center.y);
    EXPECT_EQ(w.center.z, l.center.z);
    EXPECT_EQ(w.extents.x, l.extents.x);
    EXPECT_EQ(w.extents.y, l.extents.y);
    EXPECT_EQ(w.extents.z, l.extents.z);
    nonEmpty += world->particleCount() > 0;
  }
  // Makes sure the comparison saw both states: particles alive in more than half of the frames,
  // and at least one frame with none.
  EXPECT_GT(nonEmpty, 60);
  EXPECT_LT(nonEmpty, 120);
}

TEST_F(RenderBasics, ParticlesBeyondTheLimitAreNotMadeAndDrawNoRandomNumbers) {
  // A full system emits nothing and leaves its random sequence alone: after an
  // oversized request the system goes on exactly like one that asked for
  // what fitted.
  auto make = [] {
    auto* p = GameObject::Create("FX")->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->simulationSpace = SimulationSpace::World;
    p->maxParticles = 6;
    p->startLifetime = MinMaxCurve(0.1f, 0.5f);
    p->startSpeed = MinMaxCurve(0.5f, 3.0f);
    p->startSize = MinMaxCurve(0.1f, 0.4f);
    p->rateOverTime = MinMaxCurve(20.0f, 50.0f);
    p->Play();
    return p;
  };
  ParticleSystem* asked = make();
  ParticleSystem* fitted = make();
  asked->Emit(4);
  fitted->Emit(4);
  // Of the 50 asked for, 48 are dropped. If those drew random numbers too, this system's later
  // particles would differ from those of the other one.
  asked->Emit(50);   // room for 2
  fitted->Emit(2);
  asked->Emit(3);    // full
  ASSERT_EQ(asked->particleCount(), 6);
  // 40 frames are about 0.67 s, longer than the longest lifetime of 0.5 s. The first six die and
  // are replaced, and the new ones reveal where each random sequence stands.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    asked->Simulate(1.0f / 60);
    fitted->Simulate(1.0f / 60);
    ASSERT_EQ(asked->particleCount(), fitted->particleCount());
    ASSERT_LE(asked->particleCount(), 6);
    Bounds a = asked->bounds(), f = fitted->bounds();
    EXPECT_EQ(a.center.x, f.center.x);
    EXPECT_EQ(a.center.y, f.center.y);
    EXPECT_EQ(a.extents.x, f.extents.x);
    EXPECT_EQ(a.extents.y, f.extents.y);
  }
}

TEST_F(RenderBasics, QualityLevelsStepAndCarryShadows) {
  QualitySettings::SetQualityLevel(0);
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
  // At the lowest level a further decrease does nothing instead of going below 0.
  QualitySettings::DecreaseLevel();
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  QualitySettings::IncreaseLevel();
  QualitySettings::IncreaseLevel();
  // Two steps up from 0 lead to level 2, which brings its own shadow setting with it.
  EXPECT_EQ(QualitySettings::names()[static_cast<size_t>(QualitySettings::GetQualityLevel())], "Simple");
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::HardOnly);
  // Overrides the shadows that came with the level.
  QualitySettings::setShadows(ShadowQuality::Disable);  // the shadows switch
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
  // Static state, put back for the tests that follow.
  QualitySettings::Reset();
}

TEST_F(RenderBasics, RenderComponentsLoadFromTemplates) {
  // The template mixes the forms the loader accepts: enums as numbers, colours as hex text or
  // arrays, and ranges as pairs. The checks below read each back through the component it belongs
  // to.
  Prefab::Register("TestCam", Json::parse(R"({
    "name": "Cam", "tag": "MainCamera",
    "components": [
      {"type": "Camera", "orthographic": false, "fieldOfView": 25, "clearFlags": 3,
       "backgroundColor": "#336699", "rect": [0, 0, 0.5, 1], "targetTexture": {"width": 64, "height": 32}},
      {"type": "SpriteRenderer", "color": [1, 0, 0, 0.5], "sortingOrder": 4,
       "materials": [{"shader": "Sprites/Ghost", "floats": {"_Alpha": 0.3}}]},
      {"type": "TextMesh", "text": "hi", "fontSize": 20, "anchor": 4},
      {"type": "ParticleSystem", "startSpeed": [1, 2], "bursts": [{"time": 0, "count": [3, 6]}], "shape": 1}
    ]})"));
  GameObject* g = Instantiate(Prefab::Require("TestCam"));
  auto* c = g->GetComponent<Camera>();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->orthographic);
  EXPECT_EQ(c->clearFlags, CameraClearFlags::Depth);
  // The blue part is 99 in hex, 153 / 255 = 0.6.
  EXPECT_NEAR(c->backgroundColor.b, 0.6f, 1e-3f);
  ASSERT_TRUE(c->targetTexture);
  EXPECT_EQ(c->targetTexture->width(), 64);
  // The rect covers half the width of the 64-pixel target, so 32; the pixel size comes from the
  // target and not from the screen.
  EXPECT_EQ(c->pixelWidth(), 32);
  auto* s = g->GetComponent<SpriteRenderer>();
  EXPECT_EQ(s->sortingOrder, 4);
  EXPECT_EQ(s->sharedMaterial()->shader().name(), "Sprites/Ghost");
  EXPECT_FLOAT_EQ(s->sharedMaterial()->GetFloat("_Alpha"), 0.3f);
  EXPECT_EQ(g->GetComponent<TextMesh>()->text(), "hi");
  auto* p = g->GetComponent<ParticleSystem>();
  // A pair of numbers makes a curve that picks a random value between them; for the burst count
  // the second number is the maximum.
  EXPECT_TRUE(p->startSpeed.random);
  EXPECT_EQ(p->bursts.at(0).maxCount, 6);
  EXPECT_EQ(p->shape, ParticleShape::Circle);
}

}  // namespace
}  // namespace cragway::test
