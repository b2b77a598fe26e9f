#pragma once
// Walks shared by the instance and 3D operations.
#include "sound/SoundManager.h"

// Runs `op` on the buffer of a checked instance number (see InstanceBuffer).
template <typename Op>
int SoundManager::OnInstance(int32_t instance, Op op)
{
    ClearError();
    int result;
    SoundBuffer* b = InstanceBuffer(instance, true, &result);
    return b ? op(b) : result;
}

// Runs `op` on every buffer of a sample, in slot order, until one fails.
template <typename Op>
int SoundManager::ForEachInstance(SoundSample* sample, Op op)
{
    for (int32_t i = 0; i < sample->instanceSlots; ++i) {
        const int32_t index = sample->instances[i];
        if (index < 0 || index >= GetPoolSize() || !m_pool[static_cast<size_t>(index)]) continue;
        if (!op(m_pool[static_cast<size_t>(index)])) return 0;
    }
    return 1;
}

