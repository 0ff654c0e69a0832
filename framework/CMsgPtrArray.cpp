#include "CMsgPtrArray.h"

#include <climits>
#include <cstdio>
#include <new>
#include <typeinfo>

#include "CMsgReader.h"
#include "MsgEngine.h"
#include "MsgErrors.h"
#include "MsgFieldTable.h"

using namespace msg_errors;

namespace {

// A new element in its initial state, or null when memory runs out.
CMsgBase *NewElement(const MsgClassInfo &element) noexcept {
    try {
        return element.create();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

CMsgPtrArray::CMsgPtrArray(const MsgClassInfo &element) noexcept : m_pElement(&element) {
    m_sArrayName = CString::Static(element.arrayName);
}

// An array's name is its element class's static text, so that taking it
// needs no memory.
CMsgPtrArray::CMsgPtrArray(const CMsgPtrArray &source) noexcept : CMsgPtrArray(*source.m_pElement) {}

CMsgPtrArray::~CMsgPtrArray() { CMsgPtrArray::RemoveAll(); }

void CMsgPtrArray::SetOutOfMemory() noexcept { SetError(m_sLastError, kArrayOutOfMemoryText, m_sArrayName.ToStr()); }

void CMsgPtrArray::RemoveAll() {
    if (!m_pTable) return;
    for (int i = 0; i < m_nCount; ++i) {
        delete m_pTable[i];
        m_pTable[i] = nullptr;
    }
    delete[] m_pTable;
    m_pTable = nullptr;
    m_nCount = m_nCapacity = 0;
}

// The count is stored only once every element exists, so that a failure
// leaves an empty array and never a count without elements.
int CMsgPtrArray::SetSizeOf(int n, const MsgClassInfo &element) {
    RemoveAll();
    if (n <= 0) return n;
    CMsgBase **table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(n)];
    if (!table) {
        SetOutOfMemory();
        return kOutOfMemory;
    }
    for (int i = 0; i < n; ++i) {
        CMsgBase *item = NewElement(element);
        if (!item) {
            while (i > 0) delete table[--i];
            delete[] table;
            SetOutOfMemory();
            return kOutOfMemory;
        }
        table[i] = item;
    }
    m_pTable = table;
    m_nCapacity = m_nCount = n;
    return n;
}

int CMsgPtrArray::GrowOf(const MsgClassInfo &element) {
    // A full table grows by an eighth of the count, at least 4 and at most
    // 1,024 slots: few regrowths for long lists, little slack for short ones.
    constexpr int kGrowthDivisor = 8, kLeastGrowth = 4, kMostGrowth = 1024;
    if (m_nCount == m_nCapacity) {
        int increment = m_nCount / kGrowthDivisor;
        if (increment < kLeastGrowth) increment = kLeastGrowth;
        if (increment > kMostGrowth) increment = kMostGrowth;
        if (m_nCapacity > INT_MAX - increment) {
            SetOutOfMemory();
            return kOutOfMemory;
        }
        CMsgBase **table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(m_nCapacity + increment)];
        if (!table) {
            SetOutOfMemory();
            return kOutOfMemory;
        }
        for (int i = 0; i < m_nCount; ++i) table[i] = m_pTable[i];
        delete[] m_pTable;
        m_pTable = table;
        m_nCapacity += increment;
    }
    CMsgBase *item = NewElement(element);
    if (!item) {
        SetOutOfMemory();
        return kOutOfMemory;
    }
    m_pTable[m_nCount++] = item;
    return m_nCount;
}

int CMsgPtrArray::GetSize() const { return m_nCount; }

CMsgBase *CMsgPtrArray::GetAt(int index) const { return index >= 0 && index < m_nCount ? m_pTable[index] : nullptr; }

CMsgBase &CMsgPtrArray::operator[](int index) const {
    if (index < 0 || index >= m_nCount) {
        char text[192];
        std::snprintf(text, sizeof text, kOutOfIndexText, m_sArrayName.ToStr(), index, m_nCount);
        throw CException(text, kOutOfIndex);
    }
    return *m_pTable[index];
}

CMsg *CMsgPtrArray::ToMsg(int index) { return index >= 0 && index < m_nCount ? m_pTable[index]->ToMsg() : nullptr; }

// A present list replaces the elements: the array takes the list's size and
// each element loads its message.
int CMsgPtrArray::LoadAs(const std::type_info &generated, CMsgArray *list) {
    if (!list) return kNoInput;
    if (typeid(*this) != generated) return LoadThroughOperations(*list);
    int next = 0;
    return LoadElements(list->GetSize(), [list, &next] { return list->GetAt(next++); });
}

// SetSize(n) with the list's size, then each element's Load of its message.
int CMsgPtrArray::LoadThroughOperations(CMsgArray &list) {
    const int n = list.GetSize();
    const int r = SetSize(n);
    if (r < 0) return r;
    for (int i = 0; i < m_nCount && i < n; ++i)
        if (const int code = m_pTable[i]->Load(list.GetAt(i)); code < 0) return code;
    return 0;
}

int CMsgPtrArray::LoadList(CMsgList &list) {
    return LoadElements(list.GetSize(), [&list] { return list.Next(); });
}

// The one road of both: the result is that of SetSize(n) followed by Load of
// each element, n elements, each in the state of a new element loaded from
// its message, and after a failing element only elements in their initial
// state. The elements that the array holds serve again, loaded as new ones,
// so that a list of the same length costs no allocation.
template <class NextMessage>
int CMsgPtrArray::LoadElements(int n, NextMessage &&nextMessage) {
    const MsgClassInfo &element = *m_pElement;
    if (n <= 0) {
        RemoveAll();
        return 0;
    }
    if (n > m_nCapacity) {
        CMsgBase **table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(n)];
        if (!table) {
            RemoveAll();
            SetOutOfMemory();
            return kOutOfMemory;
        }
        for (int i = 0; i < m_nCount; ++i) table[i] = m_pTable[i];
        delete[] m_pTable;
        m_pTable = table;
        m_nCapacity = n;
    }
    while (m_nCount > n) {
        delete m_pTable[--m_nCount];
        m_pTable[m_nCount] = nullptr;
    }
    const int reused = m_nCount;
    while (m_nCount < n) {
        CMsgBase *item = NewElement(element);
        if (!item) {
            RemoveAll();
            SetOutOfMemory();
            return kOutOfMemory;
        }
        m_pTable[m_nCount++] = item;
    }
    for (int i = 0; i < n; ++i) {
        const MsgEngine::LoadMode mode = i < reused ? MsgEngine::LoadMode::kAsNew : MsgEngine::LoadMode::kOnTop;
        int r = MsgEngine::LoadFields(*m_pTable[i], element, nextMessage(), mode);
        if (r < 0) {
            for (int j = i + 1; j < reused; ++j) MsgEngine::Reset(*m_pTable[j], element);
            return r;
        }
    }
    return 0;
}

// An element that could not be copied whole makes the whole copy fail: a
// copy that looks complete must be complete.
bool CMsgPtrArray::CopyElements(const CMsgPtrArray &source, const MsgClassInfo &element) {
    if (this == &source) return true; // emptying first would lose every element
    if (SetSizeOf(source.m_nCount, element) < 0) return false;
    for (int i = 0; i < m_nCount; ++i)
        if (!MsgEngine::Copy(*m_pTable[i], *source.m_pTable[i], element)) {
            RemoveAll();
            SetOutOfMemory();
            return false;
        }
    return true;
}

void CMsgPtrArray::CopyAs(const std::type_info &generated, CMsgPtrArray &source, const MsgClassInfo &element) {
    if (typeid(*this) == generated && typeid(source) == generated)
        CopyElements(source, element);
    else
        CopyThroughOperations(source, element);
}

// SetSize with the source's GetSize(), then each element a copy of the
// source's GetAt(i), for as long as i is below the source's GetSize().
void CMsgPtrArray::CopyThroughOperations(CMsgPtrArray &source, const MsgClassInfo &element) {
    if (this == &source) return; // emptying first would lose every element
    if (SetSize(source.GetSize()) < 0) return;
    for (int i = 0; i < m_nCount && i < source.GetSize(); ++i) {
        CMsgBase *from = source.GetAt(i);
        if (from && !MsgEngine::Copy(*m_pTable[i], *from, element)) {
            RemoveAll();
            SetOutOfMemory();
            return;
        }
    }
}

void CMsgPtrArray::AssignFrom(const CMsgPtrArray &source, const MsgClassInfo &element) {
    if (this == &source) return;
    if (!CopyTexts(source)) {
        RemoveAll();
        return;
    }
    CopyElements(source, element);
}

void CMsgPtrArray::Dump(CStream *stream) const { MsgEngine::DumpElements(*this, stream); }
