/*
 * Keeps players in a doubly linked list in the order they were added, at most one node for each
 * station ID. The list owns its nodes: Add allocates them, and Remove and Clear free them, so a
 * pointer from Add or Find is good only until then.
 */
#include <cstring>
#include <new>

#include "netplay/TNetPlayerInfo.h"

namespace netplay {

TNetPlayerNode* TNetPlayerList::Add(uint32_t stationID, const TNetPlayerInfo& info)
{
    if (Find(stationID)) return nullptr;
    // The new node already points back to the old tail; the steps below link it forward and then
    // move tail.
    auto* node = new (std::nothrow) TNetPlayerNode{stationID, info, nullptr, tail};
    if (!node) return nullptr;
    (tail ? tail->next : head) = node;
    tail = node;
    ++count;
    return node;
}

TNetPlayerNode* TNetPlayerList::Find(uint32_t stationID) const
{
    for (TNetPlayerNode* node = head; node; node = node->next)
        if (node->key == stationID) return node;
    return nullptr;
}

bool TNetPlayerList::Remove(uint32_t stationID)
{
    TNetPlayerNode* node = Find(stationID);
    if (!node) return false;
    (node->previous ? node->previous->next : head) = node->next;
    (node->next ? node->next->previous : tail) = node->previous;
    delete node;
    --count;
    return true;
}

std::string TNetPlayerList::DistinctName(uint32_t stationID, const char* name) const
{
    // The 15 characters of a station object's name.
    constexpr size_t kLongest = 15;
    std::string own(name, strnlen(name, kPlayerNameSize - 1));
    for (const TNetPlayerNode* node = head; node; node = node->next)
        if (node->key < stationID && std::strncmp(node->info.name, own.c_str(), kPlayerNameSize) == 0) {
            // Only a lower station ID forces a number, so the lowest holder keeps the plain name.
            // Station 12 with "Maximilian12345" becomes "Maximilian12 12", again 15 characters.
            const std::string number = " " + std::to_string(stationID);
            return own.substr(0, kLongest - number.size()) + number;
        }
    return own;
}

void TNetPlayerList::Clear()
{
    while (head) {
        TNetPlayerNode* next = head->next;
        delete head;
        head = next;
    }
    tail = nullptr;
    count = 0;
}

}  // namespace netplay
