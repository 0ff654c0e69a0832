"""Dicts both ways, the repr, and the errors of documents and dicts: every
class as a dict against its JSON, and the texts and places of failures."""
import json
import math

import msglib
import pytest

CLASSES = msglib.classes()


def without_nan(value):
    """A JSON value with NaN (a float in a dict, "NaN" in a document) as one
    marker, since NaN equals nothing."""
    if isinstance(value, dict):
        return {k: without_nan(v) for k, v in value.items()}
    if isinstance(value, list):
        return [without_nan(v) for v in value]
    if value == "NaN" or (isinstance(value, float) and math.isnan(value)):
        return "<nan>"
    if value in ("Infinity", "-Infinity"):
        return float(value.replace("Infinity", "inf"))
    return value


def same_types(a, b):
    """The same structure with the same Python types: a double is a float in
    the dict, an integer an int."""
    if isinstance(a, dict):
        return type(b) is dict and a.keys() == b.keys() and all(same_types(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return type(b) is list and len(a) == len(b) and all(same_types(x, y) for x, y in zip(a, b))
    if type(a) is float and type(b) is int:
        return a == b  # a document writes 321.0 as 321
    return type(a) is type(b) or {type(a), type(b)} == {str, float}


def test_every_class_as_a_dict(filled):
    for obj in filled + [cls() for cls in CLASSES]:
        d = obj.to_dict()
        document = json.loads(obj.to_json())
        assert without_nan(d) == without_nan(document), type(obj).__name__
        assert same_types(d, document)
        back = type(obj).from_dict(d)
        assert back == obj and type(back) is type(obj)
        # A dict that went through JSON reads the same.
        assert without_nan(type(obj).from_dict(document).to_dict()) == without_nan(document)


def test_the_mapping():
    request = msglib.M_EqStd(mOptStd={"dStrike": 95.0, "sOptRight": "CALL"},
                             maUnderSpecB=[{"dBasePrice": 100.0}, {}])
    request.maUnderData.append().daCorrCoeff = [1.0, math.nan, -math.inf, -0.0]
    request.maUnderData[0].dCurrentPrice = math.inf
    d = request.to_dict()
    assert d["mOptStd"] == {"sOptRight": "CALL", "dStrike": 95.0}
    assert list(d["mOptStd"]) == ["sOptRight", "dStrike"]  # declaration order
    assert d["maUnderSpecB"] == [{"dBasePrice": 100.0}, {}]
    values = d["maUnderData"][0]["daCorrCoeff"]
    assert values[0] == 1.0 and math.isnan(values[1]) and values[2] == -math.inf
    assert math.copysign(1, values[3]) == -1
    assert d["maUnderData"][0]["dCurrentPrice"] == math.inf
    assert msglib.M_EqStd.from_dict(d) == request
    assert msglib.M_EqStd().to_dict() == {}
    # A view gives its own part.
    assert request.mOptStd.to_dict() == {"sOptRight": "CALL", "dStrike": 95.0}
    assert request.maUnderSpecB[1].to_dict() == {}
    # Assignment takes dicts as the constructor does, with the same checks.
    request.mOptStd = {"dStrike": 1.5}
    assert request.mOptStd.to_dict() == {"dStrike": 1.5}
    request.maUnderSpecB = ({"sCcy": "EUR"} for _ in range(2))
    assert [e.sCcy for e in request.maUnderSpecB] == ["EUR", "EUR"]
    request.maUnderSpecB.append({"sCcy": "USD"})
    request.maUnderSpecB[0] = {"sCcy": "JPY"}
    assert [e.sCcy for e in request.maUnderSpecB] == ["JPY", "EUR", "USD"]
    # An error names the whole path from the object assigned to.
    with pytest.raises(msglib.Error, match='^M_EqStd: expected a number, or "NaN", "Infinity" or "-Infinity", '
                       'found the string "x" at mOptStd.dStrike$'):
        request.mOptStd = {"dStrike": "x"}
    assert request.mOptStd.dStrike == 1.5
    with pytest.raises(msglib.Error, match="unknown key"):
        msglib.M_EqStd(maUnderSpecB=[{"dBase": 1.0}])


# Documents that do not read, and the same as a dict: the texts agree but for
# the byte offset, which a dict has not, and for what was found where
# from_dict says more than JSON's words, its value being Python's (below).
REFUSED = [
    ('{"dStrike":"x"}', {"dStrike": "x"}),
    ('{"dStrike":true}', {"dStrike": True}),
    ('{"dStrike":[1]}', {"dStrike": [1]}),
    ('{"dStrik":1}', {"dStrik": 1}),
    # Keys beyond printable ASCII, a long one beyond what the JSON reader
    # keeps of a key.
    ('{"dStrik\u00e8":1}', {"dStrik\u00e8": 1}),
    ('{"d\\u0007\\n\\\\\\"\'":1}', {"d\x07\n\\\"'": 1}),
    ('{"' + "\U0001f600\u00e9" * 120 + '":1}', {"\U0001f600\u00e9" * 120: 1}),
    ('{"sOptRight":5}', {"sOptRight": 5}),
    ('{"sOptRight":"a\\u0000b"}', {"sOptRight": "a\0b"}),
]
REFUSED_EQSTD = [
    ('{"maRisklessCrv":[{"mZorRateCrvB":{"iRateCrvId":1.5}}]}', {"maRisklessCrv": [{"mZorRateCrvB": {"iRateCrvId": 1.5}}]}),
    ('{"maRisklessCrv":[{"mZorRateCrvB":{"iRateCrvId":2147483648}}]}',
     {"maRisklessCrv": [{"mZorRateCrvB": {"iRateCrvId": 2**31}}]}),
    ('{"maRisklessCrv":[{"mZorRateCrvB":{"iRateCrvId":true}}]}', {"maRisklessCrv": [{"mZorRateCrvB": {"iRateCrvId": True}}]}),
    ('{"maUnderData":[{},{"daCorrCoeff":[1,"x"]}]}', {"maUnderData": [{}, {"daCorrCoeff": [1, "x"]}]}),
    ('{"maUnderData":[{"daCorrCoeff":[null]}]}', {"maUnderData": [{"daCorrCoeff": [None]}]}),
    ('{"maUnderData":{}}', {"maUnderData": {}}),
    ('{"mOptStd":[]}', {"mOptStd": []}),
    ('{"maUnderData":[5]}', {"maUnderData": [5]}),
    ('{"maUnderData":[{"mVolData":{"sVolSurfaceTyp":1}}]}', {"maUnderData": [{"mVolData": {"sVolSurfaceTyp": 1}}]}),
    ('{"maUnderData":[{"mVolData":{"sVolSurfaceType":1}}]}', {"maUnderData": [{"mVolData": {"sVolSurfaceType": 1}}]}),
    ('{"mOptStd":{"dStrike":1e999}}', {"mOptStd": {"dStrike": 10**400}}),
    ('{"mOptStd":{"dStrike":"nan"}}', {"mOptStd": {"dStrike": "nan"}}),
]


# Where from_dict's text differs from from_json's, by design: from_json's
# words, and from_dict's for the value found (the JSON value where from_json
# failed). A text refused for a double is shown, as it may be "nan"; a float
# given to an integer is named so, a NaN and an infinity apart (test_conversions.py).
SAID_OTHERWISE = [
    ('or "-Infinity", found a string', lambda found: f'or "-Infinity", found the string "{found}"'),
    ("found a number with a fraction or exponent", lambda found: "found a float"),
]


def as_from_dict_says(error, document):
    """The text of from_json's error as from_dict says it."""
    text = error.text[:error.text.rindex(" (byte")]
    found, _ = json.JSONDecoder().raw_decode(document.encode()[error.offset:].decode())
    for words, said in SAID_OTHERWISE:
        text = text.replace(words, said(found))
    return text


@pytest.mark.parametrize("cls, document, d", [(msglib.M_OptStd, *case) for case in REFUSED] +
                         [(msglib.M_EqStd, *case) for case in REFUSED_EQSTD])
def test_dicts_fail_as_documents_do(cls, document, d):
    with pytest.raises(msglib.Error) as from_json:
        cls.from_json(document)
    with pytest.raises(msglib.Error) as from_dict:
        cls.from_dict(d)
    assert from_dict.value.text == as_from_dict_says(from_json.value, document)
    assert from_dict.value.path == from_json.value.path
    assert from_dict.value.code == from_json.value.code == -40
    assert from_dict.value.offset is None


def test_dicts_that_are_no_documents():
    for d, found in (([], "an array"), ("{}", "a string"), ({1: 2}, "a number"), ({"dStrike": 1j}, "a complex")):
        with pytest.raises(msglib.Error, match=found):
            msglib.M_OptStd.from_dict(d)
    # Lone surrogates that stand for bytes are those bytes, as assignment
    # takes them; others are refused.
    assert msglib.M_OptStd.from_dict({"sOptRight": "\udcff"}).sOptRight == "\udcff"
    with pytest.raises(msglib.Error, match="lone surrogates only as they stand for bytes .* at sOptRight$"):
        msglib.M_OptStd.from_dict({"sOptRight": "\ud800"})
    # null leaves a field as a fresh object has it, as in a document.
    assert msglib.M_OptStd.from_dict({"dStrike": None}) == msglib.M_OptStd()
    assert msglib.M_OptStd.from_dict({"dStrike": 1}).dStrike == 1.0
    assert math.isnan(msglib.M_OptStd.from_dict({"dStrike": "NaN"}).dStrike)


def test_errors_say_where():
    document = '{\n  "maUnderData": [\n    {"mVolData": {"sVolSurfaceType": "é", "maVolSurface": "é"}}\n  ]\n}'
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_json(document)
    error = raised.value
    assert error.path == "maUnderData[0].mVolData.maVolSurface"
    encoded = document.encode()
    assert encoded[error.offset:] == '"é"}}\n  ]\n}'.encode()
    assert error.line == 3
    assert error.char_offset == document.rindex('"é"')
    assert error.column == document.rindex('"é"') - document.rindex("\n", 0, error.char_offset)
    assert "found a string" in error.text
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_json(encoded)
    assert raised.value.offset == error.offset and raised.value.char_offset is None
    assert raised.value.column == encoded.rindex('"é"'.encode()) - encoded.rindex(b"\n", 0, error.offset)
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_json('{"mOptStd":{"dStrike":1}} x')
    assert raised.value.path == "" and raised.value.offset == 26 and raised.value.line == 1
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_dict({"mOptStd": {"dStrike": [1]}})
    assert raised.value.path == "mOptStd.dStrike" and raised.value.line is None


def test_unknown_keys():
    with pytest.raises(msglib.Error, match='unknown key "sVolSurfaceTyp" in M_VolData '
                       '\\(did you mean "sVolSurfaceType"\\?\\) at maUnderData\\[0\\].mVolData \\(byte 29\\)$'):
        msglib.M_EqStd.from_json('{"maUnderData":[{"mVolData":{"sVolSurfaceTyp":1}}]}')
    with pytest.raises(msglib.Error, match='did you mean "dStrike"'):
        msglib.M_OptStd.from_dict({"dstrike": 1})
    with pytest.raises(msglib.Error) as raised:
        msglib.M_OptStd.from_dict({"zzzz": 1})
    assert "did you mean" not in raised.value.text
    # An empty key is shown as it is, at any depth.
    for cls, d, text in ((msglib.M_OptStd, {"": 1}, 'M_OptStd: unknown key "" in M_OptStd'),
                         (msglib.M_EqStd, {"mOptStd": {"": 1}}, 'M_EqStd: unknown key "" in M_OptStd at mOptStd'),
                         (msglib.M_EqStd, {"maUnderSpecB": [{"": 1}]},
                          'M_EqStd: unknown key "" in M_UnderSpecB at maUnderSpecB[0]')):
        with pytest.raises(msglib.Error) as raised:
            cls.from_dict(d)
        assert raised.value.text == text
    document = '{"mOptStd":{"dStrike":2,"dNewField":[1,{"a":2}]},"maNew":[{}],"maUnderSpecB":[{"dBasePrice":1}]}'
    for read in (lambda: msglib.M_EqStd.from_json(document, ignore_unknown=True),
                 lambda: msglib.M_EqStd.from_json(document.encode(), ignore_unknown=True),
                 lambda: msglib.M_EqStd.from_dict(json.loads(document), ignore_unknown=True)):
        assert read() == msglib.M_EqStd(mOptStd={"dStrike": 2.0}, maUnderSpecB=[{"dBasePrice": 1.0}])
    # Strict about everything else.
    for bad in ('{"mOptStd":{"dStrike":"x"},"x":1}', '{"x":1} x', "[]", '{"mOptStd":[]}'):
        with pytest.raises(msglib.Error):
            msglib.M_EqStd.from_json(bad, ignore_unknown=True)
    with pytest.raises(msglib.Error):
        msglib.M_EqStd.from_json('{"x":1}')


def test_repr():
    request = msglib.M_EqStd()
    assert repr(request) == str(request) == "M_EqStd()"
    request.mOptStd.sOptRight = "CALL"
    request.mOptStd.dStrike = 100.0
    request.maUnderSpecB.append().dBasePrice = 100.0
    request.maUnderSpecB.append()
    shown = ("M_EqStd(mOptStd=M_OptStd(sOptRight='CALL', dStrike=100.0), "
             "maUnderSpecB=[M_UnderSpecB(dBasePrice=100.0), M_UnderSpecB()])")
    assert repr(request) == str(request) == shown
    assert eval(shown, vars(msglib)) == request
    option = msglib.M_OptStd(dStrike=-0.0, sOptRight="it's \u00e9")
    assert eval(repr(option), vars(msglib)) == option
    # Views say they are views.
    assert repr(request.mOptStd) == "<view of M_EqStd: M_OptStd(sOptRight='CALL', dStrike=100.0)>"
    assert repr(request.maUnderSpecB[0]) == "<view of M_EqStd: M_UnderSpecB(dBasePrice=100.0)>"
    assert repr(request.maUnderSpecB) == "[M_UnderSpecB(dBasePrice=100.0), M_UnderSpecB()]"
    # dump() keeps the library's text.
    assert "<msgname> : M_EqStd" in request.dump() and request.dump() != repr(request)
    # A huge object is cut at the bound.
    request.maUnderData.append().daCorrCoeff = [0.125] * 100000
    assert len(repr(request)) == 4003 and repr(request).endswith("...")
    data = msglib.M_UnderData()
    data.daCorrCoeff = [1.5] * 10
    data.dCurrentPrice = 3
    assert repr(data).startswith("M_UnderData(") and "daCorrCoeff=[1.5, 1.5," in repr(data)


def test_a_date_set_to_an_empty_text():
    """A date has a set flag of its own: set to "", it holds a value, and
    to_dict gives it, as has() says, down to the sub-messages that hold it."""
    from conftest import nested_field
    owner, sub, label = nested_field("date")
    obj = owner()
    setattr(getattr(obj, sub), label, "")
    assert getattr(obj, sub).has(label) and obj.has(sub)
    assert obj.to_dict() == {sub: {label: ""}}
    assert owner.from_dict(obj.to_dict()) == obj != owner()


# Reads of a dict into an object whose lists already hold more, each list
# then appended to: the lists exchanged keep their own capacities (a table too
# small for its capacity would be written past, which the sanitizer sees).
def test_lists_read_over_longer_ones_then_appended():
    from test_views import list_in_a_sub_message
    more = [float(x) for x in range(20)]
    request = msglib.M_EqStd(maUnderData=[{"daCorrCoeff": [0.5] * 9}] * 2)
    request.maUnderData[0] = {"daCorrCoeff": [1.0, 2.0, 3.0]}
    request.maUnderData[1].daCorrCoeff = [1.0]
    fresh = msglib.M_UnderData.from_dict({"daCorrCoeff": [1.0, 2.0, 3.0]})
    for values in (request.maUnderData[0].daCorrCoeff, request.maUnderData[1].daCorrCoeff, fresh.daCorrCoeff):
        for x in more:
            values.append(x)
    assert request.maUnderData[0].daCorrCoeff == fresh.daCorrCoeff == [1.0, 2.0, 3.0] + more
    assert request.maUnderData[1].daCorrCoeff == [1.0] + more
    owner, sub, lst = list_in_a_sub_message()
    obj = owner(**{sub: {lst: [{}] * 7}})
    setattr(obj, sub, {lst: [{}]})
    elements = getattr(getattr(obj, sub), lst)
    for _ in range(12):
        elements.append({})
    assert len(elements) == 13
    assert owner.from_json(obj.to_json()) == obj
