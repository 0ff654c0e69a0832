// The C interface's calls of the JSON add-on, in one place: what the add-on
// offers (its failure texts, its options) may change without the rest of the
// interface noticing.
#pragma once

#include "MsgCatalog.h"

namespace capi {

// Appends the object as JSON. Returns 0, or a negative code of the add-on
// with its failure text in *error (valid until the next call on the object).
int JsonWrite(CMsgBase &object, bool pretty, CStream &out, const char **error);
// Reads one document into the object; skipUnknown passes over keys that are
// no field. Returns 0, or a negative code with its failure text in *error.
int JsonRead(CMsgBase &object, const char *text, int size, bool skipUnknown, const char **error);

} // namespace capi
