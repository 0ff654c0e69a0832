// The message dictionary: labels and their tags.
#pragma once

#include "msglib_export.h"

struct CMsgDicLabel {
    const char *label;
    int tag;
};

// The message dictionary: which labels exist and under which tag. The call
// library knows no dictionary of its own: the layer above hands the labels
// in.
class MSGLIB_API CMsgDic {
public:
    constexpr CMsgDic(const CMsgDicLabel *labels, int count) noexcept : m_labels(labels), m_count(count) {}
    static bool IsValidMsgNum(int number) noexcept { return number >= 1 && number <= 9999; }
    // The tag of a label, or -1 for a label the dictionary does not know.
    int FindTag(const char *label) const noexcept;
    CMsgDic &operator=(const CMsgDic &other) = default;

private:
    const CMsgDicLabel *m_labels; // sorted by label
    int m_count;
};

// The process-wide dictionary. Defined by the message library, over the labels
// that it generates from its dictionary files.
MSGLIB_API CMsgDic *MA_GetMsgDic();
