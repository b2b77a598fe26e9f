// Remote-method calls on the game's four object classes as another station's
// store sends them: each entry is a class index (0 game, 1 pod, 2 station,
// 3 player), a method (an index among the class's methods, or past them an
// arbitrary method ID), a payload length and the payload. The class's
// dispatcher reads the arguments and runs the body, as on the kit's dispatch
// thread.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "DC/ClusterClock.h"
#include "Network/Buffer.h"
#include "Network/Message.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/MethodIDFactory.h"
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

namespace {

struct ObjectClass {
    uint32_t id;
    std::vector<const char*> methods;
};
const ObjectClass kClasses[] = {
    {kNetGameClassID, {"update"}},
    {kNetPodClassID, {"setMissile", "setPlayer", "update"}},
    {kNetStationClassID, {"setAttributes", "update"}},
    {kNetPlayerClassID, {"setPlayer", "setTeam", "update"}},
};

struct World {
    World()
    {
        clock.SetTime(netkit::Time(uint64_t{100000}));
        RegisterNetGameClasses();
        for (const ObjectClass& c : kClasses) objects.push_back(netkit::DOFactory::CreateDO(c.id, nullptr));
    }
    ~World()
    {
        for (netkit::DuplicatedObject* object : objects) netkit::DOFactory::DeleteDO(object);
    }
    netkit::ClusterClock clock{nullptr};
    std::vector<netkit::DuplicatedObject*> objects;
};

std::unique_ptr<netkit::Message> Payload(const uint8_t* data, uint32_t size)
{
    auto* buffer = new netkit::Buffer(netkit::Buffer::MESSAGE_CAPACITY);
    buffer->Write(&size, sizeof size);
    if (size) buffer->Write(data, size);
    auto message = std::make_unique<netkit::Message>(*buffer);
    buffer->Release();
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    {
        std::lock_guard lock(NetLock());
        gPlayerList.Clear();
    }
    TNetworkManager::race.buffers.Reset();

    size_t at = 0;
    while (size - at >= 3) {
        const uint8_t index = data[at] % 4, method = data[at + 1];
        const uint32_t length = std::min<uint32_t>(data[at + 2], uint32_t(size - at - 3));
        at += 3;
        const ObjectClass& c = kClasses[index];
        const uint32_t methodID = method < c.methods.size()
                                      ? netkit::MethodIDFactory::GetInstance().GetMethodID(c.id, c.methods[method])
                                      : method;
        netkit::DuplicatedObject* object = world.objects[index];
        std::unique_ptr<netkit::Message> payload = Payload(data + at, length);
        object->GetDOClass()->DispatchCall(object, methodID, payload.get());
        at += length;
    }

    // Whatever arrived, the list names stations by one byte with names that
    // end in their field, and the race's queues stay within their bounds.
    std::lock_guard lock(NetLock());
    for (const TNetPlayerNode* node = gPlayerList.head; node; node = node->next)
        if (node->key == 0 || node->key > 0xFF || strnlen(node->info.name, kPlayerNameSize) >= kPlayerNameSize)
            __builtin_trap();
    int count = 0;
    TNetworkManager::race.buffers.TakeReceived(&count);
    if (count > TNetRaceBuffers::kCapacity) __builtin_trap();
    TNetworkManager::race.buffers.TakePending(&count);
    if (count > TNetRaceBuffers::kCapacity) __builtin_trap();
    return 0;
}
