// The JSON add-on, as the C interface calls it. Its failure texts are the
// object's last-error text, which MsgToJson and MsgFromJson set.
#include "CApiJson.h"

#include "MsgCatalogAccess.h"
#include "MsgJson.h"
#include "msglib_c.h"

namespace capi {

int JsonWrite(CMsgBase &object, bool pretty, CStream &out, const char **error) {
    const int result = MsgToJson(object, &out, pretty ? MsgJsonStyle::kPretty : MsgJsonStyle::kCompact);
    if (result < 0) *error = MsgCatalogAccess::LastError(object).ToStr();
    return result;
}

int JsonRead(CMsgBase &object, const char *text, int size, bool skipUnknown, const char **error) {
    if (skipUnknown) {
        // The reader of this build has no such option: no document is read.
        *error = "skipping unknown keys is not supported by this build's JSON reader";
        return MSGLIB_C_NOT_SUPPORTED;
    }
    const int result = MsgFromJson(object, text, size);
    if (result < 0) *error = MsgCatalogAccess::LastError(object).ToStr();
    return result;
}

} // namespace capi
