#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace TERLON4
{
/** Owner of the convolution engine's buffers.

    Every block it hands out is 16-byte aligned (so spectral products can use aligned
    four-lane loads), sized in whole 16-byte units, zero-filled, and recorded under a
    readable name that tells a reader of the records what the buffer is for. Blocks are
    returned by pointer; destroying the manager frees whatever is still held.

    Threading: none. A manager is used by one thread at a time; allocation and release
    happen only while its owner is configured or destroyed, never while audio runs.
*/
class MemoryManager
{
public:
    /** One allocation, in allocation order. */
    struct Record
    {
        std::string name;
        void* block = nullptr;     // what malloc returned; owned
        void* aligned = nullptr;   // what the caller got
        int32_t totalBytes = 0;    // usable + 16, the size asked of malloc
        int32_t usableBytes = 0;   // request rounded up to a multiple of 16
        Record* previous = nullptr;
        Record* next = nullptr;
    };

    /** byteLimit caps the usable bytes held at once; a request beyond it fails like an
        exhausted system allocator. The engine itself never sets a limit. */
    explicit MemoryManager (std::size_t byteLimit = std::numeric_limits<std::size_t>::max());
    virtual ~MemoryManager();

    MemoryManager (const MemoryManager&) = delete;
    MemoryManager& operator= (const MemoryManager&) = delete;

    /** At least `bytes` zero bytes at a 16-byte boundary. Throws std::bad_alloc when the
        system (or the byte limit) refuses, or for a negative or absurd size; nothing is
        recorded then. */
    void* allocate (int32_t bytes, const std::string& name);

    /** Frees the block handed out as `aligned`. Unknown or already released pointers are ignored. */
    void release (void* aligned);

    uint64_t getCount() const noexcept { return count; }
    std::size_t getUsableBytesHeld() const noexcept { return bytesHeld; }

    /** The oldest record, or null; follow Record::next for the rest. */
    const Record* getFirstRecord() const noexcept { return head; }

    /** The record of a block handed out, or null. */
    const Record* findRecord (const void* aligned) const noexcept;

private:
    void unlink (Record*) noexcept;

    Record* head = nullptr;
    Record* tail = nullptr;
    uint64_t count = 0;
    std::size_t bytesHeld = 0;
    std::size_t limit;
};

/** A grid of equally sized blocks, channels x blocks, taken from one manager.

    A stage keeps its frequency-domain delay line and its impulse-response spectra in two
    such grids. The blocks belong to the manager, which must outlive the grid.

    Threading: none; resized only while its stage is configured.
*/
class SpectrumBlocks
{
public:
    explicit SpectrumBlocks (MemoryManager& manager);
    ~SpectrumBlocks();

    SpectrumBlocks (const SpectrumBlocks&) = delete;
    SpectrumBlocks& operator= (const SpectrumBlocks&) = delete;

    /** Gives the grid new dimensions, each block `singles` zeroed floats. Unchanged
        dimensions keep the blocks and their contents. A dimension of 0 or less leaves the
        grid empty. If the manager runs out of memory, the blocks taken so far are returned,
        the grid is left empty with all dimensions 0, and std::bad_alloc propagates. */
    void resize (int32_t channels, int32_t blocks, int32_t singles);

    /** The block at (channel, index), or null outside the grid. */
    float* block (int32_t channel, int32_t index) const noexcept;

    /** The grid's own slot for a block, for stages that exchange blocks between roles.
        The indices must lie inside the grid. */
    float*& slot (int32_t channel, int32_t index) noexcept { return grid[channel][index]; }

    int32_t getChannels() const noexcept { return channels; }
    int32_t getBlocks() const noexcept { return blocks; }
    int32_t getSingles() const noexcept { return singles; }
    int32_t getAllocated() const noexcept { return allocated; }

private:
    void releaseAll() noexcept;

    int32_t channels = 0;
    int32_t blocks = 0;
    int32_t singles = 0;
    int32_t allocated = 0;
    std::unique_ptr<std::unique_ptr<float*[]>[]> grid;
    MemoryManager* manager;
};
} // namespace TERLON4
