/*
 * Makes the menus' component types known to the engine in one call, after doing the same for the
 * ads, engine, core, services and vehicle modules. A static flag lets the work happen once, so
 * several startup paths may call it. Each entry hands one class's type object to
 * ComponentType::Register. The list is kept by hand: a new menu component needs its header
 * included above and a line of its own below.
 */
#include "menus/Register.h"

#include "ads/Register.h"
#include "core/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Component.h"
#include "engine/input/Register.h"
#include "engine/render/Register.h"
#include "engine/ui/Register.h"
#include "menus/FriendsList.h"
#include "menus/Garage.h"
#include "menus/Instructor.h"
#include "menus/LeaderboardLayout.h"
#include "menus/LeaderboardRowScript.h"
#include "menus/LeaderboardScript.h"
#include "menus/KeyboardButtonScript.h"
#include "menus/MenuCameraScript.h"
#include "menus/MenuLayout.h"
#include "menus/MenuScript.h"
#include "menus/MenuTutorials.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/NavigationScript.h"
#include "menus/NestedPrefabScript.h"
#include "menus/PurchaseAlert.h"
#include "menus/RateStarsPanel.h"
#include "menus/Tutorial.h"
#include "menus/VehiclePreview.h"
#include "menus/WorldPanel.h"
#include "menus/DisplayOptions.h"
#include "menus/LanguageList.h"
#include "menus/MenuTexts.h"
#include "menus/SettingsLayout.h"
#include "menus/SettingsScript.h"
#include "services/Register.h"
#include "vehicles/Register.h"

namespace cragway {

void RegisterMenus() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so a module that called back into this function would return at
  // once instead of recursing. The flag is a plain bool without a lock, so the first call must not
  // race with one from another thread.
  registered = true;
  // The other modules go first, so their registration is complete before the first menu type is
  // added.
  RegisterAds();
  engine::RegisterInput();
  engine::RegisterRender();
  engine::RegisterUi();
  engine::RegisterAudio();
  cragway::RegisterCore();
  cragway::RegisterServices();
  cragway::RegisterVehicles();

  // The menus' own types start here. Naming the class itself means that a renamed or removed one
  // stops the build at its line; a class left out of the list gives no such error.
  engine::ComponentType::Register(PriceTag::StaticType());
  engine::ComponentType::Register(CloseButtonTimer::StaticType());
  engine::ComponentType::Register(ModalNestedPanel::StaticType());
  engine::ComponentType::Register(ModalPanel::StaticType());
  // One header can need several entries: PurchaseAlert.h declares this type and the two after it,
  // as ModalPanel.h does the four above. To look for gaps, compare the list with the classes, not
  // with the includes.
  engine::ComponentType::Register(PurchaseAlert::StaticType());
  engine::ComponentType::Register(ActivityIndicator::StaticType());
  engine::ComponentType::Register(ConverterScript::StaticType());
  engine::ComponentType::Register(MenuScript::StaticType());
  engine::ComponentType::Register(LevelButton::StaticType());
  engine::ComponentType::Register(PagedScrollRect::StaticType());
  engine::ComponentType::Register(PageIndicator::StaticType());
  engine::ComponentType::Register(PageControl::StaticType());
  engine::ComponentType::Register(WorldHeader::StaticType());
  engine::ComponentType::Register(LevelCupMask::StaticType());
  engine::ComponentType::Register(WorldsScrollView::StaticType());
  engine::ComponentType::Register(SelectableScript::StaticType());
  engine::ComponentType::Register(ScrollRectScript::StaticType());
  engine::ComponentType::Register(VehicleButtonScript::StaticType());
  engine::ComponentType::Register(UpgradeScript::StaticType());
  engine::ComponentType::Register(Coins::StaticType());
  engine::ComponentType::Register(MenuLayout::StaticType());
  engine::ComponentType::Register(FocusFrame::StaticType());
  engine::ComponentType::Register(VehiclePreview::StaticType());
  // This class, like several others in the list, is also named in ENGINE_REGISTER_COMPONENT in its
  // own source file, so renaming or removing it means changing both places.
  engine::ComponentType::Register(RateStarsPanel::StaticType());
  engine::ComponentType::Register(Tutorial::StaticType());
  engine::ComponentType::Register(TutorialStep::StaticType());
  engine::ComponentType::Register(BasicMenuTutorial::StaticType());
  engine::ComponentType::Register(UpgradeMenuTutorial::StaticType());
  engine::ComponentType::Register(Instructor::StaticType());
  engine::ComponentType::Register(InstructorRaycaster::StaticType());
  engine::ComponentType::Register(LeaderboardScript::StaticType());
  engine::ComponentType::Register(LeaderboardRowScript::StaticType());
  engine::ComponentType::Register(LeaderboardView::StaticType());
  engine::ComponentType::Register(FriendsList::StaticType());
  engine::ComponentType::Register(FriendsListRow::StaticType());
  engine::ComponentType::Register(InviteButton::StaticType());
  engine::ComponentType::Register(FriendsPanelKeys::StaticType());
  engine::ComponentType::Register(KeyboardButtonScript::StaticType());
  engine::ComponentType::Register(NavigationScript::StaticType());
  engine::ComponentType::Register(MenuCameraScript::StaticType());
  engine::ComponentType::Register(NestedPrefabScript::StaticType());
  engine::ComponentType::Register(SettingsScript::StaticType());
  engine::ComponentType::Register(AudioSettingsScript::StaticType());
  engine::ComponentType::Register(MoreOptions::StaticType());
  engine::ComponentType::Register(QualityScript::StaticType());
  engine::ComponentType::Register(LanguageList::StaticType());
  engine::ComponentType::Register(LanguageItem::StaticType());
  engine::ComponentType::Register(Languages::StaticType());
  engine::ComponentType::Register(DisplayOptions::StaticType());
  engine::ComponentType::Register(KeyBindingButton::StaticType());
  engine::ComponentType::Register(SwitchKnob::StaticType());
  engine::ComponentType::Register(SettingsTabs::StaticType());
  engine::ComponentType::Register(SettingsDialog::StaticType());
  engine::ComponentType::Register(MenuTexts::StaticType());
}

}  // namespace cragway
