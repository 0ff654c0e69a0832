"""The C interface from Python through ctypes alone: an M_EqStd filled,
written as JSON and read back, the catalogue walked, failures with their
codes and texts; the JSON and the catalogue compared with the msglib
module's when the build made it (MSGLIB_PYTHON_MODULE=1).

    MSGLIB_C_LIBRARY=build/default/capi/libmsglib_c.so PYTHONPATH=build/default/python \\
        python3 -m unittest capi/tests/test_ctypes.py
"""
import ctypes
import os
import unittest

OK = 0
NO_INPUT = -12
INDEX_OUT_OF_RANGE = -27
BAD_JSON = -40
UNKNOWN_CLASS = -42
BAD_PATH = -60
UNKNOWN_FIELD = -61
WRONG_KIND = -62
NULL_HANDLE = -63
BUFFER_TOO_SMALL = -64
MISUSE = -65
KIND_NAMES = ["integer", "double", "string", "date", "boolean", "integers", "doubles", "message", "messages"]

lib = ctypes.CDLL(os.environ["MSGLIB_C_LIBRARY"])
Object = ctypes.c_void_p
c_int_p = ctypes.POINTER(ctypes.c_int)
c_double_p = ctypes.POINTER(ctypes.c_double)
SIGNATURES = {
    "msglib_c_version": [],
    "msglib_c_last_error": [ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_error": [Object, ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_new": [ctypes.c_char_p, ctypes.POINTER(Object)],
    "msglib_c_free": [Object],
    "msglib_c_equal": [Object, Object, c_int_p],
    "msglib_c_set_int": [Object, ctypes.c_char_p, ctypes.c_int],
    "msglib_c_set_double": [Object, ctypes.c_char_p, ctypes.c_double],
    "msglib_c_get_double": [Object, ctypes.c_char_p, c_double_p],
    "msglib_c_set_bool": [Object, ctypes.c_char_p, ctypes.c_int],
    "msglib_c_set_string": [Object, ctypes.c_char_p, ctypes.c_char_p],
    "msglib_c_get_string": [Object, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_set_date": [Object, ctypes.c_char_p, ctypes.c_char_p],
    "msglib_c_set_doubles": [Object, ctypes.c_char_p, c_double_p, ctypes.c_int],
    "msglib_c_resize": [Object, ctypes.c_char_p, ctypes.c_int],
    "msglib_c_append_message": [Object, ctypes.c_char_p, Object],
    "msglib_c_to_json": [Object, ctypes.c_int, ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_from_json": [Object, ctypes.c_char_p, ctypes.c_int, ctypes.c_int],
    "msglib_c_class_count": [c_int_p],
    "msglib_c_class_at": [ctypes.c_int, c_int_p],
    "msglib_c_class_name": [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_field_count": [ctypes.c_int, c_int_p],
    "msglib_c_field_label": [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int, c_int_p],
    "msglib_c_field_info": [ctypes.c_int, ctypes.c_int, c_int_p, c_int_p, c_int_p],
    "msglib_c_code_text": [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, c_int_p],
}
for name, arguments in SIGNATURES.items():
    function = getattr(lib, name)
    function.argtypes = arguments
    function.restype = ctypes.c_int


def last_error():
    buffer = ctypes.create_string_buffer(1024)
    assert lib.msglib_c_last_error(buffer, len(buffer), None) == OK
    return buffer.value.decode()


def check(code):
    if code != OK:
        raise AssertionError(f"code {code}: {last_error()}")


def text_out(function, *arguments):
    """A text through the caller's buffer: its length first, then the text."""
    length = ctypes.c_int(-1)
    code = function(*arguments, None, 0, ctypes.byref(length))
    if code == OK:
        return ""
    assert code == BUFFER_TOO_SMALL, (code, last_error())
    buffer = ctypes.create_string_buffer(length.value + 1)
    check(function(*arguments, buffer, len(buffer), ctypes.byref(length)))
    assert length.value == len(buffer.value)
    return buffer.value.decode()


class Message:
    def __init__(self, class_name):
        self.handle = Object()
        check(lib.msglib_c_new(class_name.encode(), ctypes.byref(self.handle)))

    def __del__(self):
        lib.msglib_c_free(self.handle)

    def set(self, path, value):
        path = path.encode()
        if isinstance(value, bool):
            check(lib.msglib_c_set_bool(self.handle, path, int(value)))
        elif isinstance(value, int):
            check(lib.msglib_c_set_int(self.handle, path, value))
        elif isinstance(value, float):
            check(lib.msglib_c_set_double(self.handle, path, value))
        elif isinstance(value, str):
            check(lib.msglib_c_set_string(self.handle, path, value.encode()))
        else:
            values = (ctypes.c_double * len(value))(*value)
            check(lib.msglib_c_set_doubles(self.handle, path, values, len(value)))

    def to_json(self, pretty=False):
        return text_out(lib.msglib_c_to_json, self.handle, 1 if pretty else 0)

    def from_json(self, text):
        data = text.encode()
        return lib.msglib_c_from_json(self.handle, data, len(data), 0)

    def error(self):
        return text_out(lib.msglib_c_error, self.handle)


def fill_with_ctypes(request):
    request.set("mOptStd.sOptRight", "CALL")
    request.set("mOptStd.dStrike", 100.0)
    request.set("mSensitivityB.bZorGreeksCalcYN", True)
    check(lib.msglib_c_resize(request.handle, b"maUnderSpecB", 2))
    check(lib.msglib_c_append_message(request.handle, b"maUnderData", None))
    check(lib.msglib_c_append_message(request.handle, b"maUnderData", None))
    for k in range(2):
        request.set(f"maUnderSpecB[{k}].dBasePrice", 100.0 + 10.0 * k)
        request.set(f"maUnderSpecB[{k}].sCcy", "KRW")
        request.set(f"maUnderData[{k}].daCorrCoeff", [1.0 if i == k else 0.3 for i in range(2)])
        request.set(f"maUnderData[{k}].mQuantoB.dFxVol", 0.12)
    request.set("mDcntCrv.mZorRateCrvB.sCcy", "EUR")
    request.set("mDcntCrv.mZorRateCrvB.iRateCrvId", 7)
    check(lib.msglib_c_set_date(request.handle, b"mOptSched.nEndDate", b"20271215"))


def fill_with_module(msglib):
    request = msglib.M_EqStd()
    request.mOptStd.sOptRight = "CALL"
    request.mOptStd.dStrike = 100.0
    request.mSensitivityB.bZorGreeksCalcYN = True
    request.maUnderSpecB.resize(2)
    request.maUnderData.resize(2)
    for k in range(2):
        request.maUnderSpecB[k].dBasePrice = 100.0 + 10.0 * k
        request.maUnderSpecB[k].sCcy = "KRW"
        request.maUnderData[k].daCorrCoeff = [1.0 if i == k else 0.3 for i in range(2)]
        request.maUnderData[k].mQuantoB.dFxVol = 0.12
    request.mDcntCrv.mZorRateCrvB.sCcy = "EUR"
    request.mDcntCrv.mZorRateCrvB.iRateCrvId = 7
    request.mOptSched.nEndDate = "20271215"
    return request


def module():
    if os.environ.get("MSGLIB_PYTHON_MODULE") != "1":
        return None
    import msglib

    return msglib


class CTypes(unittest.TestCase):
    def test_json_written_and_read_back(self):
        request = Message("M_EqStd")
        fill_with_ctypes(request)
        text = request.to_json()
        self.assertTrue(text.startswith('{"mOptStd":{"sOptRight":"CALL","dStrike":100},'), text)
        copy = Message("M_EqStd")
        check(copy.from_json(text))
        equal = ctypes.c_int(-1)
        check(lib.msglib_c_equal(request.handle, copy.handle, ctypes.byref(equal)))
        self.assertEqual(equal.value, 1)
        self.assertEqual(copy.to_json(pretty=True), request.to_json(pretty=True))
        msglib = module()
        if msglib:
            expected = fill_with_module(msglib)
            self.assertEqual(text, expected.to_json())
            self.assertEqual(request.to_json(pretty=True), expected.to_json(pretty=True))

    def test_catalogue(self):
        count = ctypes.c_int()
        check(lib.msglib_c_class_count(ctypes.byref(count)))
        names = []
        fields = {}
        for index in range(count.value):
            number = ctypes.c_int()
            check(lib.msglib_c_class_at(index, ctypes.byref(number)))
            name = text_out(lib.msglib_c_class_name, number.value)
            names.append(name)
            field_count = ctypes.c_int()
            check(lib.msglib_c_field_count(number.value, ctypes.byref(field_count)))
            rows = []
            for field in range(field_count.value):
                tag, kind, member = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
                check(lib.msglib_c_field_info(number.value, field, ctypes.byref(tag), ctypes.byref(kind),
                                              ctypes.byref(member)))
                label = text_out(lib.msglib_c_field_label, number.value, field)
                rows.append((label, tag.value, KIND_NAMES[kind.value], member.value))
            fields[name] = (number.value, rows)
        self.assertEqual(names, sorted(names, key=str.encode))
        self.assertEqual(fields["M_EqStd"][0], 3540)
        rows = {row[0]: row for row in fields["M_EqStd"][1]}
        self.assertEqual(rows["mOptStd"], ("mOptStd", 4479, "message", fields["M_OptStd"][0]))
        msglib = module()
        if msglib:
            self.assertEqual(names, [cls.__name__ for cls in msglib.classes()])
            for name, (number, rows) in fields.items():
                cls = getattr(msglib, name)
                described = []
                for label in cls.fields:
                    field = getattr(cls, label)
                    member = fields[field.member.__name__][0] if field.member else 0
                    described.append((field.label, field.tag, field.kind, member))
                self.assertEqual(rows, described, name)

    def test_failures_give_codes_and_texts(self):
        request = Message("M_EqStd")
        value = ctypes.c_double()
        self.assertEqual(lib.msglib_c_get_double(request.handle, b"mOptStd..x", ctypes.byref(value)), BAD_PATH)
        expected = "msglib_c_get_double: M_EqStd: a label expected at byte 8 of the path at mOptStd."
        self.assertEqual(last_error(), expected)
        self.assertEqual(request.error(), expected)
        self.assertEqual(lib.msglib_c_set_double(request.handle, b"maUnderSpecB[-1].dBasePrice", 1.0),
                         INDEX_OUT_OF_RANGE)
        self.assertEqual(lib.msglib_c_set_double(request.handle, b"mOptStd.sOptRight", 1.0), WRONG_KIND)
        self.assertEqual(last_error(),
                         "msglib_c_set_double: M_EqStd: mOptStd.sOptRight is a field of kind string, not double")
        self.assertEqual(lib.msglib_c_set_double(request.handle, b"mOptStd.dStrikes", 1.0), UNKNOWN_FIELD)
        self.assertEqual(lib.msglib_c_set_double(request.handle, None, 1.0), NO_INPUT)
        self.assertEqual(lib.msglib_c_set_double(None, b"mOptStd.dStrike", 1.0), NULL_HANDLE)
        self.assertEqual(request.from_json('{"mOptStd":{"dStrike":"x"}}'), BAD_JSON)
        json_failure = request.error()
        self.assertEqual(json_failure, 'M_EqStd: expected a number, or "NaN", "Infinity" or "-Infinity", '
                                       'found a string at mOptStd.dStrike (byte 22)')
        self.assertEqual(request.to_json(), "{}")
        handle = Object()
        self.assertEqual(lib.msglib_c_new(b"M_Nothing", ctypes.byref(handle)), UNKNOWN_CLASS)
        self.assertEqual(last_error(), 'msglib_c_new: no class "M_Nothing" in the catalogue')
        small = ctypes.create_string_buffer(4)
        length = ctypes.c_int()
        self.assertEqual(lib.msglib_c_class_name(3540, small, len(small), ctypes.byref(length)), BUFFER_TOO_SMALL)
        self.assertEqual((small.value, length.value), (b"M_E", 7))
        msglib = module()
        if msglib:
            with self.assertRaises(msglib.Error) as raised:
                msglib.M_EqStd.from_json('{"mOptStd":{"dStrike":"x"}}')
            self.assertEqual(json_failure, raised.exception.text)
            self.assertEqual(raised.exception.code, BAD_JSON)


class Misuse(unittest.TestCase):
    """A handle used after its free, freed twice, or of the other kind: a
    code of its own, never a crash, from Python as from C."""

    def test_freed_and_foreign_handles(self):
        handle = Object()
        check(lib.msglib_c_new(b"M_OptStd", ctypes.byref(handle)))
        check(lib.msglib_c_free(handle))
        self.assertEqual(lib.msglib_c_free(handle), MISUSE)
        self.assertEqual(last_error(), "msglib_c_free: the object is the handle of an object freed already")
        self.assertEqual(lib.msglib_c_set_double(handle, b"dStrike", 1.0), MISUSE)
        self.assertEqual(lib.msglib_c_set_double(ctypes.addressof(handle), b"dStrike", 1.0), MISUSE)
        self.assertEqual(last_error(), "msglib_c_set_double: the object is no object's handle "
                                       "(a generic message, or another pointer)")
        self.assertEqual(text_out(lib.msglib_c_code_text, MISUSE),
                         "a handle freed already, no handle, or of the other kind")
        failed = Object(1234)
        self.assertEqual(lib.msglib_c_new(b"M_Nothing", ctypes.byref(failed)), UNKNOWN_CLASS)
        self.assertIsNone(failed.value)

    def test_handle_passed_as_an_int(self):
        """A handle passed without argtypes, as a Python int, reaches the
        library as a C int, cut to 32 bits: on 64-bit systems its first call
        fails, and says why."""
        if ctypes.sizeof(Object) < 8:
            self.skipTest("handles are 32 bits wide")
        bare = ctypes.CDLL(os.environ["MSGLIB_C_LIBRARY"])  # its functions have no argtypes
        handle = Object()
        check(lib.msglib_c_new(b"M_OptStd", ctypes.byref(handle)))
        try:
            self.assertEqual(bare.msglib_c_set_double(handle.value, b"dStrike", ctypes.c_double(1.0)), MISUSE)
            self.assertEqual(last_error(), "msglib_c_set_double: the object is no object's handle (its high 32 bits "
                                           "are zero: a handle cut to 32 bits, kept in an int?)")
        finally:
            check(lib.msglib_c_free(handle))


if __name__ == "__main__":
    unittest.main()
