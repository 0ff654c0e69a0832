// The JSON add-on, as the C interface calls it. Its failure texts are the
// calling thread's last JSON error (MsgJsonLastError), which MsgToJson and
// MsgFromJson set.
#include "CApiJson.h"

#include "MsgJson.h"
#include "msglib_c.h"

namespace capi {

int JsonWrite(CMsgBase &object, bool pretty, CStream &out, const char **error) {
    const int result = MsgToJson(object, &out, pretty ? MsgJsonStyle::kPretty : MsgJsonStyle::kCompact);
    if (result < 0) *error = MsgJsonLastError();
    return result;
}

int JsonRead(CMsgBase &object, const char *text, int size, bool skipUnknown, const char **error) {
    const int result =
        MsgFromJson(object, text, size, skipUnknown ? MsgJsonRead::kIgnoreUnknownKeys : MsgJsonRead::kStrict);
    if (result < 0) *error = MsgJsonLastError();
    return result;
}

} // namespace capi
