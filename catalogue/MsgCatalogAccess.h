// What the add-ons beside the library reach inside its objects: an object's
// class number and failure text, and an array's element class and table. The
// library names this struct its friend; nothing of it is exported.
#pragma once

#include <cstring>

#include "framework/CMsgPtrArray.h"
#include "framework/MsgFieldTable.h"

struct MsgCatalogAccess {
    static int Number(const CMsgBase &object) noexcept { return object.m_nMsgNum; }
    static CString &LastError(CMsgBase &object) noexcept { return object.m_sLastError; }
    static CString &LastError(CMsgPtrArray &array) noexcept { return array.m_sLastError; }
    static const MsgClassInfo &ElementClass(const CMsgPtrArray &array) noexcept { return *array.m_pElement; }
    // The class's Copy, deep; false when memory ran out somewhere, which
    // Copy tells only through the failure texts of the target or of the
    // sub-message, list or element where it happened: those are emptied
    // first, then looked for.
    static bool Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept;
    static int Count(const CMsgPtrArray &array) noexcept { return array.m_nCount; }
    static CMsgBase *const *Elements(const CMsgPtrArray &array) noexcept { return array.m_pTable; }

    // Exchanges the elements of two arrays of one class.
    static void SwapElements(CMsgPtrArray &a, CMsgPtrArray &b) noexcept {
        Swap(a.m_pTable, b.m_pTable);
        Swap(a.m_nCount, b.m_nCount);
        Swap(a.m_nCapacity, b.m_nCapacity);
    }

    // Replaces an array's elements with the count elements at items, which
    // the array then owns, in a table of exactly that size. False when memory
    // for the table runs out: the array and the items are then as they were.
    static bool AdoptElements(CMsgPtrArray &array, CMsgBase *const *items, int count) noexcept {
        CMsgBase **table = nullptr;
        if (count > 0) {
            table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(count)];
            if (!table) return false;
            std::memcpy(table, items, sizeof *table * static_cast<std::size_t>(count));
        }
        array.RemoveAll();
        array.m_pTable = table;
        array.m_nCount = array.m_nCapacity = count;
        return true;
    }

    // Replaces the array's table with one of exactly count entries holding
    // items, which the array then owns: an element that the array held and
    // items does not hold becomes the caller's to delete. False when memory
    // for the table runs out: nothing has changed then.
    static bool SetElements(CMsgPtrArray &array, CMsgBase *const *items, int count) noexcept {
        CMsgBase **table = nullptr;
        if (count > 0) {
            table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(count)];
            if (!table) return false;
            std::memcpy(table, items, sizeof *table * static_cast<std::size_t>(count));
        }
        delete[] array.m_pTable;
        array.m_pTable = table;
        array.m_nCount = array.m_nCapacity = count;
        return true;
    }

    // Keeps the first count elements (fewer than the array holds) and
    // destroys the rest; the table keeps its size.
    static void Truncate(CMsgPtrArray &array, int count) noexcept {
        while (array.m_nCount > count) {
            delete array.m_pTable[--array.m_nCount];
            array.m_pTable[array.m_nCount] = nullptr;
        }
    }

private:
    template <class T>
    static void Swap(T &a, T &b) noexcept {
        T t = a;
        a = b;
        b = t;
    }
};
