// Every screen's code binds its layout through one table of paths: each table matches its shipped
// file, and an element renamed in a layout fails with the layout and the path named, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ads/ad_mediation.h"
#include "platform/assets/asset_registry.h"
#include "platform/log.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_layout.h"
#include "scenes/install/garage.h"
#include "scenes/install/hud.h"
#include "scenes/install/main_menu.h"
#include "scenes/online_services.h"
#include "scenes/progress_notice.h"
#include "scenes/shipped_content_world.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Json = nlohmann::ordered_json;

namespace {

// One screen: its table and the code that builds it into a scene (the code under test).
struct Screen {
    const char* name;
    const UI::LayoutPaths& (*paths)();
    std::function<void(Scene&)> build;
};

void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }

// Loads the layout and binds it as a screen's code does, with nothing else around it.
void BindOnly(Scene& scene, const UI::LayoutPaths& paths) {
    if (GameObject* root = UI::LoadLayout(paths.layout, scene)) UI::LayoutRef bound(*root, paths);
}

const std::vector<Screen>& Screens() {
    static const std::vector<Screen> screens = {
        {"Hud", &Scenes::HudLayoutPaths, [](Scene& s) { Scenes::InstallHud(s, {}); }},
        {"MainMenu", &Scenes::MainMenuLayoutPaths, [](Scene& s) { Scenes::InstallMainMenu(s); }},
        {"Garage", &Scenes::GarageLayoutPaths, [](Scene& s) { Scenes::InstallGarage(s); }},
        {"AccountDialog", &Scenes::OnlineServices::AccountDialogLayoutPaths,
         [](Scene& s) { BindOnly(s, Scenes::OnlineServices::AccountDialogLayoutPaths()); }},
        {"RewardedVideo", &Ads::StandInAdNetwork::RewardedVideoLayoutPaths,
         [](Scene& s) { BindOnly(s, Ads::StandInAdNetwork::RewardedVideoLayoutPaths()); }},
        {"ProgressNotice", &Scenes::ProgressNoticeLayoutPaths, [](Scene& s) { Scenes::InstallProgressNotice(s); }},
    };
    return screens;
}

// The authored node at `path` under a layout's root node; a scroll element's own children sit in
// its generated "Viewport/Content". Null when the path runs through generated parts only.
Json* AuthoredNode(Json& node, const std::string& path) {
    Json* at = &node;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (at->contains("scroll") && (part == "Viewport" || part == "Content")) continue;
        Json* next = nullptr;
        if (at->contains("children"))
            for (Json& child : (*at)["children"])
                if (child.value("name", "") == part) next = &child;
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

struct LayoutPathTables : ShippedContentWorld, ::testing::WithParamInterface<Screen> {
    UI::EventSystem events{world};
};

TEST_P(LayoutPathTables, EveryPathTheCodeBindsIsInTheShippedLayout) {
    const UI::LayoutPaths& table = GetParam().paths();
    ASSERT_FALSE(table.paths.empty());
    GameObject* root = UI::LoadLayout(table.layout, *scene);
    ASSERT_NE(root, nullptr) << table.layout;
    for (const std::string& path : UI::MissingPaths(*root, table))
        ADD_FAILURE() << "Layout '" << table.layout << "' has no element '" << path << "'";
    // Built with all of its code, the screen asks for nothing its table leaves out.
    GetParam().build(*scene);
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(log.Contains("has no element")) << table.layout;
    EXPECT_FALSE(log.Contains("not in the table")) << table.layout;
}

// Each element the code binds, renamed in turn in a copy of the layout: the screen still builds, and
// the log names the layout and the missing path.
TEST_P(LayoutPathTables, ARenamedElementIsNamedAndNothingCrashes) {
    const UI::LayoutPaths& table = GetParam().paths();
    const AssetEntry* shipped = AssetRegistry::Get().Find(table.layout);
    ASSERT_NE(shipped, nullptr);
    const AssetEntry original = *shipped;
    ExpectLoggedErrors expect{"Layout '" + table.layout + "' has no element"};
    int renamed = 0;
    for (const std::string& path : table.paths) {
        AssetEntry copy = original;
        Json* node = AuthoredNode(copy.data["root"], path);
        if (!node) continue; // a generated part: it cannot be renamed in the file
        SCOPED_TRACE(path);
        ++renamed;
        (*node)["name"] = (*node)["name"].get<std::string>() + "Renamed";
        AssetRegistry::Get().Add(copy);
        log.Clear();
        Scene* s = world.CreateScene("renamed", "scenes/renamed");
        world.SetActiveScene(s);
        GetParam().build(*s);
        world.Frame(1.0f / 60.0f);
        EXPECT_EQ(log.Count(LogLevel::Error, "Layout '" + table.layout + "' has no element '" + path + "'"), 1);
        world.UnloadScene(s);
        world.SetActiveScene(scene);
    }
    AssetRegistry::Get().Add(original);
    EXPECT_GT(renamed, 0);
}

// The account dialog with a row that lost its button in the layout: the row is named, and the dialog
// still opens with its other controls.
struct AccountDialog : ShippedContentWorld {};

TEST_F(AccountDialog, ARowWithoutItsButtonIsNamedAndTheDialogStillOpens) {
    ExpectLoggedErrors expect{"Layout 'ui/google_account_dialog': the element 'Panel/Accounts/Account' has no Button",
                              Testing::kServicesOffError};
    const AssetEntry original = *AssetRegistry::Get().Find("ui/google_account_dialog");
    AssetEntry copy = original;
    Json* row = AuthoredNode(copy.data["root"], "Panel/Accounts/Account");
    ASSERT_NE(row, nullptr);
    row->erase("button");
    AssetRegistry::Get().Add(copy);
    Scenes::OnlineOptions options;
    options.offline = true;
    options.headless = false; // the dialog, not the account the settings name
    options.googleAccount = "rider@example.com";
    Scenes::OnlineServices::Of(world).Start(options);
    auto* auth = GameObject::Create("Online", scene)->AddComponent<Server::Authentication>();
    Scenes::OnlineServices::Attach(*auth);
    ASSERT_TRUE(auth->accountChooser);
    auth->accountChooser([](std::optional<Services::GoogleAccount>) {});
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Layout 'ui/google_account_dialog': the element 'Panel/Accounts/Account' has no Button"), 1);
    GameObject* cancel = UI::FindElement("GoogleAccountDialog/Panel/Cancel");
    EXPECT_TRUE(cancel && cancel->ActiveInHierarchy());
    Scenes::OnlineServices::Of(world).Stop();
    AssetRegistry::Get().Add(original);
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutPathTables, ::testing::ValuesIn(Screens()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
