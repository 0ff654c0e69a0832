// The dictionary's labels and tags, generated from the dictionary files.
#pragma once

#include "callzor.h"

namespace msgdic_data {
extern const CMsgDicLabel kLabels[]; // sorted by label
extern const int kLabelCount;
} // namespace msgdic_data
