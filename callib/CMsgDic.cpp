/*
 * Finds a label's tag by binary search over the dictionary's labels, which must be sorted in
 * strcmp order for the search to find them.
 */
#include "CMsgDic.h"

#include <cstring>

int CMsgDic::FindTag(const char *label) const noexcept {
    if (!label) return -1;
    int low = 0, high = m_count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int order = std::strcmp(m_labels[mid].label, label);
        if (order == 0) return m_labels[mid].tag;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}
