/*
 * Fills the menu panel for one level. Both enabling the panel and a language change lead to
 * ShowSelected, which takes the selected level and its best score from the game manager and passes
 * them to Show. Show skips each part that is not assigned, so a panel may carry only some of them.
 */
#include "level/LevelSummary.h"

#include "core/GameManager.h"
#include "core/Utility.h"
#include "services/ExtendedLanguageManager.h"
#include "services/Localization.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(LevelSummary)

namespace {
template <class I>
I* Find(const engine::Ref<engine::GameObject>& object) {
  engine::GameObject* g = object.get();
  if (!g) return nullptr;
  for (size_t i = 0; i < g->componentCount(); ++i)
    if (auto* found = dynamic_cast<I*>(&g->componentAt(i))) return found;
  return nullptr;
}
}  // namespace

void LevelSummary::Reflect(engine::Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("leaderboard", leaderboard);
  f.field("title", title);
  f.field("distance", distance);
  f.field("time", time);
  f.field("cupMask", cupMask);
}

void LevelSummary::OnEnable() { ShowSelected(); }

void LevelSummary::OnLanguageChanged(LanguageService&) {
  // A hidden panel can wait, since OnEnable refreshes it.
  if (isActiveAndEnabled()) ShowSelected();
}

void LevelSummary::ShowSelected() {
  // Only once the game state is up: the panel must not be what creates it.
  if (!GameManager::HasInstance()) return;
  if (const Level* level = GameManager::level()) Show(*level, GameManager::GetBestScore(level->identifier));
}

void LevelSummary::Show(const Level& level, const std::optional<PlayerData::Score>& best) {
  const PlayerData::Score score = best.value_or(PlayerData::Score{});
  if (engine::GameObject* board = leaderboard.get()) {
    // The level is set before the board is activated, so it does not come up with the previous
    // one.
    if (auto* view = Find<ILevelLeaderboardView>(leaderboard)) view->SetLevel(level.identifier);
    board->SetActive(true);
  }
  const std::string code = Localization::Language();
  // The language code is passed along because upper case depends on the language, as with the
  // Turkish dotted i.
  if (engine::Text* t = title.get()) t->setText(ExtendedLanguageManager::ToUpper(LevelName::GetLevelName(level), code));
  if (engine::Text* t = distance.get()) t->setText(std::to_string(score.Distance) + Localization::GetText("abbr.m"));
  if (engine::Text* t = time.get()) t->setText(RideTimeFormat::ToFormattedRideTimeWithHundredths(score.Time));
  if (auto* cup = Find<IProgressMask>(cupMask)) cup->SetProgress(score.Progress);
}

}  // namespace cragway
