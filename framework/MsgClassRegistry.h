// Every message class of the library, family by family, for the programs
// that walk all of them: the tests' sweeps and the fuzzer. Generated with the
// dictionary's labels.
#pragma once

#include "MsgFieldTable.h"

struct MsgFamilyClasses {
    const char *family;
    const MsgClassInfo *const *classes; // in the order of the family file
    int count;
};

extern const MsgFamilyClasses kMsgFamilies[]; // in subsystem order
extern const int kMsgFamilyCount;
