#include "engine/pool/AudioSampleBufferVx.h"

#include "foundation/AudioMemoryLock.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace VxLib
{
namespace
{
std::atomic<bool> hugePages { false };

#if JUCE_LINUX
constexpr size_t hugePageBytes = (size_t) 2 << 20;

#ifndef MADV_POPULATE_WRITE
 #define MADV_POPULATE_WRITE 23
#endif

size_t pageBytes() noexcept
{
    static const size_t size = (size_t) juce::jmax (4096L, sysconf (_SC_PAGESIZE));
    return size;
}

/** An anonymous mapping of at least `bytes`, faulted in completely: in small pages, or in
    huge pages where asked and the mapping spans one (it then starts on a huge-page
    boundary). Null when the system refuses. */
void* mapFaultedIn (size_t bytes, size_t& mappedBytes) noexcept
{
    const size_t page = pageBytes();
    mappedBytes = (bytes + page - 1) / page * page;
    const bool huge = hugePages.load() && mappedBytes >= hugePageBytes;
    const size_t reserve = mappedBytes + (huge ? hugePageBytes : 0);

    // Reserved without access, and made writable once its page size is settled: a
    // mapping that could be written might be faulted in before that.
    auto* raw = static_cast<char*> (mmap (nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    if (raw == MAP_FAILED)
        return nullptr;

    char* start = raw;

    if (huge)
    {
        // Only whole aligned huge pages can be backed by one; the rest of the reserve goes back.
        start = reinterpret_cast<char*> ((reinterpret_cast<std::uintptr_t> (raw) + hugePageBytes - 1) & ~(std::uintptr_t) (hugePageBytes - 1));

        if (start > raw)
            munmap (raw, (size_t) (start - raw));

        if (const size_t tail = (size_t) (raw + reserve - (start + mappedBytes)); tail > 0)
            munmap (start + mappedBytes, tail);

        madvise (start, mappedBytes, MADV_HUGEPAGE);
    }
    else
    {
        // Also where the system would back every mapping with huge pages.
        madvise (start, mappedBytes, MADV_NOHUGEPAGE);
    }

    if (mprotect (start, mappedBytes, PROT_READ | PROT_WRITE) != 0)
    {
        munmap (start, mappedBytes);
        return nullptr;
    }

    // One call faults in every page; it fails when the memory is not there (rather than a
    // fault killing the process later). Kernels without it fault the pages in on first use.
    if (madvise (start, mappedBytes, MADV_POPULATE_WRITE) != 0 && errno != EINVAL)
    {
        munmap (start, mappedBytes);
        return nullptr;
    }

    return start;
}

/** Mappings that freed parts left, faulted in and written, for the next parts to take:
    on a guest whose hypervisor fills its own page tables as the process first touches
    each page, writing fresh small pages costs several times reading the part from the
    page cache, while memory the process wrote before costs nothing more. Freed memory is
    kept while mapped part memory in use and kept together stay within the limit
    (reserveUpTo): the most a pool may load, so that a pool that frees and loads again
    keeps to its budget. Kept memory is unlocked (the limit of locked memory counts only
    live parts) and locked again when a part takes it.

    Threads: any but the audio thread (a mutex guards the list; take and give unmap). */
class KeptPartMappings
{
public:
    /** Mapped part memory in use and kept together, at least as much as this may be kept.
        Limits only grow: a second pool keeps what the first may use. */
    void reserveUpTo (size_t bytes) noexcept
    {
        for (auto current = limit.load(); current < bytes && ! limit.compare_exchange_weak (current, bytes);) {}
    }

    /** A kept mapping of this kind, of at least `bytes` (whole pages; a longer one is cut to
        them), or null. The smallest that fits, so the large stay for large parts. */
    void* take (size_t bytes, bool huge) noexcept
    {
        Mapping found;

        {
            const std::scoped_lock sl (lock);
            auto best = kept.end();

            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->huge == huge && it->bytes >= bytes && (best == kept.end() || it->bytes < best->bytes))
                    best = it;

            if (best == kept.end())
                return nullptr;

            found = *best;
            kept.erase (best);
            keptBytes -= found.bytes;
        }

        if (found.bytes > bytes)
            munmap (static_cast<char*> (found.start) + bytes, found.bytes - bytes);

        inUse.fetch_add (bytes);
        return found.start;
    }

    /** A mapping of fresh memory of `bytes` comes into use. */
    void count (size_t bytes) noexcept { inUse.fetch_add (bytes); }

    /** Keeps a freed part's unlocked mapping, or unmaps it where keeping it would pass the
        limit. */
    void give (void* start, size_t bytes, bool huge) noexcept
    {
        const auto stillInUse = inUse.fetch_sub (bytes) - bytes;

        {
            const std::scoped_lock sl (lock);

            if (stillInUse + keptBytes + bytes <= limit.load())
            {
                try
                {
                    kept.push_back ({ start, bytes, huge });
                    keptBytes += bytes;
                    return;
                }
                catch (...)
                {
                    // Unmapped below: keeping is worth no failure.
                }
            }
        }

        munmap (start, bytes);
    }

    /** Unmaps every kept mapping. */
    void release() noexcept
    {
        std::vector<Mapping> released;

        {
            const std::scoped_lock sl (lock);
            released.swap (kept);
            keptBytes = 0;
        }

        for (const auto& m : released)
            munmap (m.start, m.bytes);
    }

    size_t getKeptBytes() noexcept
    {
        const std::scoped_lock sl (lock);
        return keptBytes;
    }

private:
    struct Mapping
    {
        void* start = nullptr;
        size_t bytes = 0;
        bool huge = false;
    };

    // Without a pool (tests, tools): a few dozen parts of the default size.
    std::atomic<size_t> limit { (size_t) 64 << 20 };
    std::atomic<size_t> inUse { 0 };
    std::mutex lock;
    std::vector<Mapping> kept;
    size_t keptBytes = 0;
};

/** Never destroyed: parts that objects of static storage own may be freed at exit after it. */
KeptPartMappings& keptMappings() noexcept
{
    static auto* instance = new KeptPartMappings();
    return *instance;
}
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define PLAKORIS_PART_MEMORY_ON_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLAKORIS_PART_MEMORY_ON_HEAP 1
 #endif
#endif

#if JUCE_LINUX && ! defined(PLAKORIS_PART_MEMORY_ON_HEAP)
std::atomic<bool> mapFromSystem { true };
#else
std::atomic<bool> mapFromSystem { false };
#endif
} // namespace

void PartMemory::setMappedFromSystem (bool shouldMap) noexcept
{
#if JUCE_LINUX
    mapFromSystem.store (shouldMap);
#else
    juce::ignoreUnused (shouldMap);
#endif
}

bool PartMemory::isMappedFromSystem() noexcept
{
    return mapFromSystem.load();
}

void PartMemory::setHugePages (bool shouldUseHugePages) noexcept
{
    hugePages.store (shouldUseHugePages);
}

bool PartMemory::usesHugePages() noexcept
{
    return hugePages.load();
}

void PartMemory::reserveUpTo (size_t bytes) noexcept
{
#if JUCE_LINUX
    keptMappings().reserveUpTo (bytes);
#else
    juce::ignoreUnused (bytes);
#endif
}

size_t PartMemory::getKeptBytes() noexcept
{
#if JUCE_LINUX
    return keptMappings().getKeptBytes();
#else
    return 0;
#endif
}

void PartMemory::releaseKept() noexcept
{
#if JUCE_LINUX
    keptMappings().release();
#endif
}

bool PartMemory::isLocked() const noexcept
{
    return locked;
}

PartMemory::PartMemory (int numChannels, int numSamples)
{
    numChannels = juce::jmax (0, numChannels);
    numSamples = juce::jmax (0, numSamples);

    // Channels start on 16-byte boundaries, as in a buffer that allocates its own memory.
    const size_t stride = ((size_t) numSamples + 3) & ~(size_t) 3;
    const size_t bytes = juce::jmax ((size_t) 1, stride * (size_t) numChannels) * sizeof (float);

#if JUCE_LINUX
    mapped = mapFromSystem.load();

    if (mapped)
    {
        huge = hugePages.load();
        const size_t page = pageBytes();
        blockBytes = (bytes + page - 1) / page * page;
        block = keptMappings().take (blockBytes, huge);

        if (block == nullptr)
        {
            block = mapFaultedIn (bytes, blockBytes);

            if (block != nullptr)
                keptMappings().count (blockBytes);
        }

        // The audio thread copies from this memory: a page the system reclaimed or paged
        // out would make it wait. Where the limit refuses, the part plays unlocked.
        if (block != nullptr)
            locked = AudioMemoryLock::lockRange (block, blockBytes);
    }
#endif

    if (! mapped)
    {
        block = std::malloc (bytes);
        blockBytes = bytes;
    }

    if (block == nullptr)
        throw std::bad_alloc();

    channels.calloc ((size_t) numChannels + 1);

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = static_cast<float*> (block) + stride * (size_t) ch;
}

PartMemory::~PartMemory()
{
#if JUCE_LINUX
    if (mapped)
    {
        if (locked)
            AudioMemoryLock::unlockRange (block, blockBytes);

        keptMappings().give (block, blockBytes, huge);
        return;
    }
#endif

    std::free (block);
}

AudioSampleBufferVx::AudioSampleBufferVx (int numChannels, int numSamples, double fileSampleRate)
    : PartMemory (numChannels, numSamples),
      juce::AudioBuffer<float> (getChannelPointers(), juce::jmax (0, numChannels), juce::jmax (0, numSamples)),
      sampleRate (fileSampleRate)
{
}
} // namespace VxLib
