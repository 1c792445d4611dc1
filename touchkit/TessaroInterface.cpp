/*
 * Forwards the public touch calls to one device manager shared by the whole process. Constructing
 * a facade installs a new manager and retires the earlier one; destroying the facade that
 * installed the current manager retires that one. Each call takes its own share of the manager
 * through currentManager() and then works without the lock, so a replacement in the middle of a
 * call leaves its manager alive until it returns. With no manager installed, calls do nothing or
 * return 0 or false.
 */
#include "TessaroInterface.h"

#include "TessaroManage.h"
#include "commandset.h"

#include <memory>
#include <utility>
#include <mutex>

namespace {

// The one device manager of the process and the facade that made it. Calls
// hold a share of the manager, so replacing it never pulls it from under them.
std::mutex managerLock;
std::shared_ptr<TessaroManage> pDevManage;
const TessaroInterface* managerOwner = nullptr;

// The lock covers just the copy of the pointer. Holding it through a call would make one slow
// command hold up callers on other threads.
std::shared_ptr<TessaroManage> currentManager()
{
    std::lock_guard<std::mutex> guard(managerLock);
    return pDevManage;
}

// Stops the threads first, so that no callback still holds a share when the
// last one is dropped here.
void retire(std::shared_ptr<TessaroManage> manager)
{
    if (manager)
        manager->UnRegisterInterface();
}

}  // namespace

TessaroInterface::TessaroInterface()
{
    auto manager = std::make_shared<TessaroManage>();
    std::shared_ptr<TessaroManage> earlier;
    {
        std::lock_guard<std::mutex> guard(managerLock);
        // The exchange happens under the lock, the retiring after it. Retiring joins threads whose
        // callbacks may call this facade and so need managerLock; joining them with the lock held
        // could deadlock.
        earlier = std::exchange(pDevManage, manager);
        managerOwner = this;
    }
    retire(std::move(earlier));
}

TessaroInterface::~TessaroInterface()
{
    std::shared_ptr<TessaroManage> mine;
    {
        std::lock_guard<std::mutex> guard(managerLock);
        // A facade that has been superseded leaves the manager alone: after A and then B are
        // constructed, destroying A changes nothing, and destroying B retires the manager.
        if (managerOwner != this)
            return;
        mine = std::exchange(pDevManage, nullptr);
        managerOwner = nullptr;
    }
    retire(std::move(mine));
}

int TessaroInterface::InitTouch(_TsrDeviceInfo* list, int max, TsrMultitouchCallback multitouchCb,
                                TsrDeviceCallback deviceCb, void* userData)
{
    const auto manager = currentManager();
    if (!manager)
        return 0;
    // Registration comes first because it runs the first scan, which fills the list that the next
    // line copies.
    manager->RegisterInterface(multitouchCb, deviceCb, userData);
    return manager->GetDevInfoList(list, max);
}

int TessaroInterface::InitTouchRawData(_TsrDeviceInfo* list, int max, TsrRawDataCallback rawDataCb,
                                       TsrDeviceCallback deviceCb, void* userData)
{
    const auto manager = currentManager();
    if (!manager)
        return 0;
    manager->RegisterInterface(rawDataCb, deviceCb, userData);
    return manager->GetDevInfoList(list, max);
}

void TessaroInterface::RegisterMultitouchCb(TsrMultitouchCallback multitouchCb)
{
    if (const auto manager = currentManager())
        manager->RegisterMultitouchCb(multitouchCb);
}

void TessaroInterface::RegisterRawDataCb(TsrRawDataCallback rawDataCb)
{
    if (const auto manager = currentManager())
        manager->RegisterRawDataCb(rawDataCb);
}

void TessaroInterface::ExitTouch()
{
    // The manager stays installed with its threads stopped and its list empty, so a later
    // InitTouch can start it again.
    if (const auto manager = currentManager())
        manager->UnRegisterInterface();
}

int TessaroInterface::GetDeviceCount()
{
    const auto manager = currentManager();
    return manager ? manager->GetDeviceCount() : 0;
}

bool TessaroInterface::SendData(_TsrDeviceInfo* device, unsigned char* command, int commandLength, unsigned char* reply,
                                int replyLength)
{
    const auto manager = currentManager();
    return manager && manager->SendData(device, command, commandLength, reply, replyLength);
}

bool TessaroInterface::EnableTouch(_TsrDeviceInfo* device)
{
    const auto manager = currentManager();
    // The command works on a plain reference; the local share keeps the manager alive until it
    // returns.
    return manager && TsrCommands::SwitchTouch(*manager, device, true);
}

bool TessaroInterface::DisableTouch(_TsrDeviceInfo* device)
{
    const auto manager = currentManager();
    return manager && TsrCommands::SwitchTouch(*manager, device, false);
}

bool TessaroInterface::EnableRawData(_TsrDeviceInfo* device)
{
    const auto manager = currentManager();
    return manager && TsrCommands::SwitchRawData(*manager, device, true);
}

bool TessaroInterface::DisableRawData(_TsrDeviceInfo* device)
{
    const auto manager = currentManager();
    return manager && TsrCommands::SwitchRawData(*manager, device, false);
}

bool TessaroInterface::GetUniqueID(_TsrDeviceInfo* device, unsigned char* uniqueId)
{
    const auto manager = currentManager();
    return manager && TsrCommands::GetUniqueID(*manager, device, uniqueId);
}

bool TessaroInterface::SetWidthDataEnable(_TsrDeviceInfo* device, bool on)
{
    const auto manager = currentManager();
    return manager && TsrCommands::SetWidthDataEnable(*manager, device, on);
}

bool TessaroInterface::GetProductModel(_TsrDeviceInfo* device, char* model)
{
    const auto manager = currentManager();
    return manager && TsrCommands::GetProductModel(*manager, device, model);
}
