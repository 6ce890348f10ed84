#include "app/progress_at_exit.h"

#include <thread>

#include "game/core/run_state_machine.h"
#include "game/server/save_load/loader.h"
#include "game/server/save_load/local_record.h"
#include "game/server/save_load/saver.h"
#include "platform/durable_writer.h"
#include "platform/log.h"
#include "platform/time.h"
#include "scenes/online_services.h"

namespace Tolvan::App {

using namespace Platform;
using Scenes::OnlineServices;
using Server::SaveLoad::Saver;

bool KeepProgressAtExit(World& world, std::chrono::milliseconds wait) {
    // The run's coins, gems and score reach the record (and the save) as at any end of a run.
    for (RunStateMachine* run : world.FindObjectsOfType<RunStateMachine>()) run->EndRunAtExit();
    const std::vector<Saver*> savers = world.FindObjectsOfType<Saver>();
    for (Saver* saver : savers) saver->Save();

    // Game time stands still; frames only carry the answers to the routines waiting for them.
    const float scale = world.Get<Time>().TimeScale();
    world.Get<Time>().SetTimeScale(0);
    auto busy = [&] {
        for (Saver* saver : world.FindObjectsOfType<Saver>())
            if (saver->Busy()) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool answered = true;
    while (busy()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            answered = false;
            Log::Warningf("Saves still waiting after {} ms at exit; they are not waited for", wait.count());
            break;
        }
        world.Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    world.Get<Time>().SetTimeScale(scale);

    // What the device keeps is on disk before it is reported as kept.
    DurableWriter::Shared().Flush();
    const OnlineServices& online = OnlineServices::Of(world);
    const auto copy = online.LocalRecord();
    if (!copy) {
        // Without a copy (the data folder cannot be used) a record that never reached the service
        // is lost at exit: it is named, so that it is not lost silently.
        for (Server::SaveLoad::Loader* loader : world.FindObjectsOfType<Server::SaveLoad::Loader>())
            if (loader->HoldsOfflineStandIn() && loader->playerDataSO && !online.ProgressProblem().empty())
                Log::Errorf("Progress that has not reached the online service could not be kept on this device (no "
                            "usable data folder): {}",
                            ToJsonText(loader->playerDataSO->playerData));
    } else if (copy->HasUndelivered()) {
        // A copy that did not land is tried once more: the disk may have room again.
        if (!copy->Flush()) copy->Rewrite();
        if (copy->Flush())
            Log::Warningf("Progress that has not reached the online service is kept on this device ({}): {}",
                          copy->File().string(), ToJsonText(*copy->Record()));
        else
            Log::Errorf("Progress that has not reached the online service could not be kept on this device ({} "
                        "cannot be written): {}",
                        copy->File().string(), ToJsonText(*copy->Record()));
    }
    return answered;
}

} // namespace Tolvan::App
