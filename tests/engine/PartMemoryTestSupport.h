#pragma once

#include "engine/pool/AudioSampleBufferVx.h"

/** Part memory made while this lives is mapped from the system (where the build can map
    it) or taken from the heap; the default comes back when it goes. */
struct PartMemoryWhileInScope
{
    explicit PartMemoryWhileInScope (bool mapped) { VxLib::PartMemory::setMappedFromSystem (mapped); }
    ~PartMemoryWhileInScope() { VxLib::PartMemory::setMappedFromSystem (byDefault); }

    PartMemoryWhileInScope (const PartMemoryWhileInScope&) = delete;
    PartMemoryWhileInScope& operator= (const PartMemoryWhileInScope&) = delete;

    // Initialised before the constructor's body changes it.
    const bool byDefault = VxLib::PartMemory::isMappedFromSystem();
};
