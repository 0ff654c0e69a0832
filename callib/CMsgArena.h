// The arena of a tree of messages that ToMsg writes: the memory of its
// nested messages and of their cell tables. Private to the generic message's
// sources.
#pragma once

#include <bit>
#include <cstddef>
#include <new>

#include "CMsg.h"

// The memory of the nested messages that the framework writes into one tree:
// a chain of chunks taken from the heap a few at a time and released together
// when the message that made the arena is destroyed. The arena itself lives
// at the start of its first chunk.
class CMsgArena {
public:
    static CMsgArena *Create() noexcept {
        void *memory = ::operator new(kFirstChunk, std::nothrow);
        if (!memory) return nullptr;
        auto *chunk = static_cast<Chunk *>(memory);
        chunk->next = nullptr;
        auto *arena = new (static_cast<char *>(memory) + kHeader) CMsgArena();
        arena->m_chunks = chunk;
        arena->m_next = static_cast<char *>(memory) + kHeader + Round(sizeof(CMsgArena));
        arena->m_end = static_cast<char *>(memory) + kFirstChunk;
        arena->m_chunkSize = kFirstChunk;
        return arena;
    }

    // Releases every chunk, and with the first the arena itself.
    static void Release(CMsgArena *arena) noexcept {
        Chunk *chunk = arena->m_chunks;
        while (chunk) {
            Chunk *next = chunk->next;
            ::operator delete(static_cast<void *>(chunk));
            chunk = next;
        }
    }

    // Memory for bytes, suitably aligned for a message and its cells; null
    // when the heap has none.
    void *Allocate(std::size_t bytes) noexcept {
        bytes = Round(bytes);
        if (static_cast<std::size_t>(m_end - m_next) < bytes && !AddChunk(bytes)) return nullptr;
        void *p = m_next;
        m_next += bytes;
        return p;
    }

    // Cell tables. A message in the arena takes its tables from here while
    // they are at most kLargestTable cells, and gives back each table it
    // gives up, to serve the next message of the tree that needs one of that
    // size: a nested message that a client empties and refills, or grows,
    // reuses the tree's memory instead of leaving it unused until the whole
    // tree goes. Tables come in sizes of kSmallestTable cells times a power
    // of two.
    static constexpr int kSmallestTable = 16;
    static constexpr int kLargestTable = 2048;
    static int TableCapacity(int cells) noexcept {
        return static_cast<int>(std::bit_ceil(static_cast<unsigned>(cells < kSmallestTable ? kSmallestTable : cells)));
    }
    // A table of capacity cells, capacity from TableCapacity; null when the
    // heap has no memory.
    CMsgValue *TakeTable(int capacity) noexcept {
        FreeTable *&free = m_freeTables[SizeClass(capacity)];
        if (FreeTable *table = free) {
            free = table->next;
            return reinterpret_cast<CMsgValue *>(table);
        }
        return static_cast<CMsgValue *>(Allocate(sizeof(CMsgValue) * static_cast<std::size_t>(capacity)));
    }
    void GiveBackTable(CMsgValue *table, int capacity) noexcept {
        auto *freed = reinterpret_cast<FreeTable *>(table);
        FreeTable *&free = m_freeTables[SizeClass(capacity)];
        freed->next = free;
        free = freed;
    }

    CMsgArena *m_nextToRelease = nullptr; // chains arenas whose release waits

private:
    // Each chunk starts with the link to the next one; the first holds the
    // arena itself after it.
    struct Chunk {
        Chunk *next;
    };
    static constexpr std::size_t kAlignment = 16;      // of every allocation: suits a message and its cells
    static constexpr std::size_t kHeader = kAlignment; // a chunk's link, padded to the alignment
    static constexpr std::size_t kFirstChunk = 4096;
    static constexpr std::size_t kLargestChunk = 65536; // stays below the heap's own mapping threshold
    static constexpr std::size_t Round(std::size_t bytes) noexcept {
        return (bytes + kAlignment - 1) & ~(kAlignment - 1);
    }

    // A table given back, waiting for the next message that needs its size.
    struct FreeTable {
        FreeTable *next;
    };
    // Size class k holds the tables of kSmallestTable << k cells.
    static constexpr int kSmallestTableLog = std::countr_zero(static_cast<unsigned>(kSmallestTable));
    static constexpr int kTableSizes = std::countr_zero(static_cast<unsigned>(kLargestTable)) - kSmallestTableLog + 1;
    static int SizeClass(int capacity) noexcept {
        return std::countr_zero(static_cast<unsigned>(capacity)) - kSmallestTableLog;
    }

    bool AddChunk(std::size_t bytes) noexcept {
        std::size_t size = m_chunkSize < kLargestChunk ? m_chunkSize * 2 : kLargestChunk;
        if (size < bytes + kHeader) size = bytes + kHeader;
        void *memory = ::operator new(size, std::nothrow);
        if (!memory) return false;
        // The chunk goes second in the chain: the first holds the arena.
        auto *chunk = static_cast<Chunk *>(memory);
        chunk->next = m_chunks->next;
        m_chunks->next = chunk;
        m_next = static_cast<char *>(memory) + kHeader;
        m_end = static_cast<char *>(memory) + size;
        m_chunkSize = size;
        return true;
    }

    Chunk *m_chunks = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_chunkSize = 0;
    FreeTable *m_freeTables[kTableSizes] = {};
};
