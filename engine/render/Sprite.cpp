/*
 * Cuts a sprite out of a texture and derives what drawing needs from it. Create fixes the rect,
 * pivot and local bounds once; uvRect works from the texture's size on each call, and coverage
 * keeps its result until the texture's version changes.
 */
#include "engine/render/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot, float pixelsPerUnit) {
  if (!texture) return nullptr;
  auto s = std::make_shared<Sprite>();
  float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
  rect.x = std::clamp(rect.x, 0.0f, tw);
  rect.y = std::clamp(rect.y, 0.0f, th);
  // Limited by what remains beyond the clamped origin: x = 90 and width 20 in a texture 100 wide
  // give width 10.
  rect.width = std::clamp(rect.width, 0.0f, tw - rect.x);
  rect.height = std::clamp(rect.height, 0.0f, th - rect.y);
  s->texture_ = std::move(texture);
  s->rect_ = rect;
  s->pivot_ = {pivot.x * rect.width, pivot.y * rect.height};
  s->ppu_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  Vec3 mn{-s->pivot_.x / s->ppu_, -s->pivot_.y / s->ppu_, 0};
  Vec3 mx{(rect.width - s->pivot_.x) / s->ppu_, (rect.height - s->pivot_.y) / s->ppu_, 0};
  s->bounds_.SetMinMax(mn, mx);
  return s;
}

const SpriteCoverage* Sprite::coverage() const {
  if (rect_.width * rect_.height < static_cast<float>(SpriteCoverage::kMinTexels)) return nullptr;
  auto whole = [](float v) { return v == std::floor(v); };
  if (!whole(rect_.x) || !whole(rect_.y) || !whole(rect_.width) || !whole(rect_.height)) return nullptr;
  if (coverageVersion_ != texture_->version()) {
    coverageVersion_ = texture_->version();
    auto c = std::make_shared<SpriteCoverage>(SpriteCoverage::Compute(
        *texture_, {static_cast<int>(rect_.x), static_cast<int>(rect_.y), static_cast<int>(rect_.width),
                    static_cast<int>(rect_.height)}));
    // The version is already noted, so a result that spares nothing is kept as null and the pixels
    // are not scanned again until they change.
    coverage_ = c->useful() ? std::move(c) : nullptr;
  }
  return coverage_.get();
}

Vec4 Sprite::uvRect() const {
  float tw = static_cast<float>(texture_->width()), th = static_cast<float>(texture_->height());
  return {rect_.x / tw, rect_.y / th, (rect_.x + rect_.width) / tw, (rect_.y + rect_.height) / th};
}

}  // namespace engine
