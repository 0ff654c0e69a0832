/* A C client of the installed C interface (msglib::msglib_c): builds a
 * request by field path, writes it as JSON and reads it back, and shows a
 * failure's code and text. Plain C99, linked by the C compiler. */
#include <stdio.h>

#include "msglib_c.h"

int main(void) {
    msglib_c_object *request = NULL, *copy = NULL;
    char json[1024], error[512];
    int code, same = 0;

    if (msglib_c_new("M_EqStd", &request) != MSGLIB_C_OK) {
        msglib_c_last_error(error, sizeof error, NULL);
        printf("no request: %s\n", error);
        return 1;
    }
    msglib_c_set_string(request, "mOptStd.sOptRight", "CALL");
    msglib_c_set_double(request, "mOptStd.dStrike", 100.0);
    msglib_c_resize(request, "maUnderSpecB", 2);
    msglib_c_set_double(request, "maUnderSpecB[1].dBasePrice", 101.5);
    if (msglib_c_to_json(request, 0, json, sizeof json, NULL) != MSGLIB_C_OK) return 1;
    printf("as JSON: %s\n", json);

    msglib_c_new("M_EqStd", &copy);
    if (msglib_c_from_json(copy, json, -1, 0) != MSGLIB_C_OK || msglib_c_equal(request, copy, &same) != MSGLIB_C_OK ||
        !same) {
        printf("the JSON did not read back\n");
        return 1;
    }

    /* Only two underlyings: the object is left as it was. */
    code = msglib_c_set_double(request, "maUnderSpecB[2].dBasePrice", 99.0);
    msglib_c_error(request, error, sizeof error, NULL);
    printf("code %d: %s\n", code, error);

    msglib_c_free(copy);
    msglib_c_free(request);
    return code == MSGLIB_C_INDEX_OUT_OF_RANGE ? 0 : 1;
}
