/*
 * Checks how texts measure themselves and how layout groups and a size fitter turn those measures
 * into rectangles. The tests build rectangles under a canvas, force a layout rebuild where groups
 * are involved and compare the results with sums worked out from padding, spacing and preferred
 * sizes. Text heights depend on the installed fonts, so expectations are expressed relative to
 * other measured heights or as loose bounds. The fixture therefore needs fonts before any test can
 * run.
 */
#include <gtest/gtest.h>

#include "engine/render/text/TextShaper.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

class LayoutTextTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (!engine::text::FontsAvailable()) SKIP_OR_FAIL() << "no fonts installed";
    canvas_ = MakeCanvas("Canvas");
  }
  // The width matters because wrapping texts measure their height against it. The height of 30 is
  // only a starting value.
  engine::Text* MakeText(engine::GameObject& parent, const std::string& s, int size, float width) {
    auto* rt = MakeRect(parent, "Text", {}, {width, 30});
    auto* t = rt->gameObject().AddComponent<engine::Text>();
    t->setText(s);
    t->fontSize = size;
    return t;
  }
  engine::Canvas* canvas_ = nullptr;
};

TEST_F(LayoutTextTest, PreferredHeightGrowsWithLinesAndShrinksWithFontSize) {
  engine::Text* t = MakeText(canvas_->gameObject(), "Fuel", 20, 200);
  float one = t->preferredHeight();
  // This single line is the unit for the checks below, so it must be a real height; with zero,
  // three lines would equal three times one for no reason.
  ASSERT_GT(one, 10);
  t->setText("Fuel\nCoins\nDistance");
  EXPECT_NEAR(t->preferredHeight(), 3 * one, 0.5f);
  // Wrapping at the rectangle's width makes lines too.
  t->setText("a sentence long enough to need several lines at this width");
  float wrapped = t->preferredHeight();
  EXPECT_GE(wrapped, 2 * one - 0.5f);
  t->fontSize = 10;
  EXPECT_LT(t->preferredHeight(), wrapped);
  // Without wrapping it stays on one line and its width grows instead.
  t->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
  // The font size was halved from 20 to 10, so one line should be about half as high as the first
  // one measured.
  EXPECT_NEAR(t->preferredHeight(), one / 2, 1.0f);
  EXPECT_GT(t->preferredWidth(), 200);
}

TEST_F(LayoutTextTest, DevanagariAndCjkTextsMeasure) {
  for (const char* s : {"नमस्ते दुनिया", "你好，世界", "こんにちは"}) {
    SCOPED_TRACE(s);
    engine::Text* t = MakeText(canvas_->gameObject(), s, 24, 400);
    EXPECT_GT(t->preferredWidth(), 24);
    EXPECT_GT(t->preferredHeight(), 20);
  }
}

TEST_F(LayoutTextTest, VerticalGroupWithFitterSizesToItsTexts) {
  // The height of 10 is too small on purpose for the check: the fitter has to replace it with the
  // height the texts need.
  auto* box = MakeRect(canvas_->gameObject(), "Texts", {}, {300, 10});
  auto* group = box->gameObject().AddComponent<engine::VerticalLayoutGroup>();
  group->padding = {10, 10, 5, 7};
  group->spacing = 4;
  // Keeps children at their preferred heights, so the box height is an exact sum.
  group->childForceExpandHeight = false;
  auto* fitter = box->gameObject().AddComponent<engine::ContentSizeFitter>();
  fitter->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
  engine::Text* title = MakeText(box->gameObject(), "Title", 30, 50);
  engine::Text* line = MakeText(box->gameObject(), "a message that wraps over more than one line here", 20, 50);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*box);
  // Children get the group's inner width, so the message wraps at 280.
  EXPECT_FLOAT_EQ(line->rectTransform()->rect().width, 280);
  // Read after the rebuild, because the message's preferred height depends on the width it was
  // just given. The terms are top padding, title, spacing, message and bottom padding.
  float expected = 5 + title->preferredHeight() + 4 + line->preferredHeight() + 7;
  EXPECT_NEAR(box->rect().height, expected, 1e-3f);
  EXPECT_NEAR(engine::LayoutUtility::GetPreferredHeight(*box), expected, 1e-3f);
  // Children are stacked from the top, inside the padding.
  engine::Vec3 boxCorners[4], titleCorners[4];
  box->GetWorldCorners(boxCorners);
  title->rectTransform()->GetWorldCorners(titleCorners);
  // Corner 1 is the top-left one, so the differences are the top and the left padding.
  EXPECT_NEAR(boxCorners[1].y - titleCorners[1].y, 5, 1e-3f);
  EXPECT_NEAR(titleCorners[1].x - boxCorners[1].x, 10, 1e-3f);
  // Smaller fonts, rebuilt at once, measure smaller (a dialog fitting its texts).
  float before = engine::LayoutUtility::GetPreferredHeight(*box);
  title->fontSize = 15;
  line->fontSize = 10;
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*box);
  EXPECT_LT(engine::LayoutUtility::GetPreferredHeight(*box), before);
}

TEST_F(LayoutTextTest, HorizontalGroupSharesSurplusByFlexibleWidth) {
  auto* row = MakeRect(canvas_->gameObject(), "Row", {}, {400, 50});
  auto* group = row->gameObject().AddComponent<engine::HorizontalLayoutGroup>();
  group->childForceExpandWidth = false;
  group->spacing = 10;
  auto* a = MakeRect(row->gameObject(), "A", {}, {10, 10});
  auto* b = MakeRect(row->gameObject(), "B", {}, {10, 10});
  auto* la = a->gameObject().AddComponent<engine::LayoutElement>();
  la->preferredWidthValue = 100;
  auto* lb = b->gameObject().AddComponent<engine::LayoutElement>();
  lb->preferredWidthValue = 50;
  lb->flexibleWidthValue = 1;
  auto* ignored = MakeRect(row->gameObject(), "Ignored", {5, 5}, {10, 10});
  // An ignored child takes neither width nor a spacing gap, and the group leaves its position and
  // size alone.
  ignored->gameObject().AddComponent<engine::LayoutElement>()->ignore = true;
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
  EXPECT_FLOAT_EQ(a->rect().width, 100);
  // The preferred widths and one gap use 100 + 50 + 10 of the 400, which leaves 240. B takes all
  // of it on top of its own 50 and ends at 290.
  EXPECT_FLOAT_EQ(b->rect().width, 400 - 100 - 10);  // all the surplus goes to the flexible one
  // B starts at 110, after A and the gap. The anchored position refers to its centre, hence half
  // the width on top, which gives 255.
  EXPECT_FLOAT_EQ(b->anchoredPosition().x, 110 + 290 * 0.5f);
  EXPECT_FLOAT_EQ(ignored->rect().width, 10);
  EXPECT_FLOAT_EQ(ignored->anchoredPosition().x, 5);
}

}  // namespace
}  // namespace cragway::test
