"""Views: a sub-message, a list and a list element are views into the object
they come from, which they keep alive and walk down to again on every access.
Run under the sanitize preset too, where a view that touched freed memory
would stop the run."""
import copy
import gc

import msglib
import pytest


def churn():
    """Makes and fills objects, so that memory freed too early would be
    reused and a view into it would read other values."""
    junk = []
    for _ in range(200):
        request = msglib.M_EqStd()
        request.mOptStd.dStrike = -1.0
        request.maRisklessCrv.resize(2)
        junk.append(request)
    return junk


def test_a_sub_message_is_part_of_its_owner():
    request = msglib.M_EqStd()
    option = request.mOptStd
    assert type(option) is msglib.M_OptStd
    option.dStrike = 1.5
    assert request.mOptStd.dStrike == 1.5
    request.mOptStd.dStrike = 2
    assert option.dStrike == 2.0
    assert option == request.mOptStd and option is not request.mOptStd
    request.mOptStd = None  # a fresh sub-message, in the same place
    assert option.dStrike is None


# Ways to a view whose root nobody else holds, and a field below it to write.
ORPHANS = [
    ("sub-message", lambda: msglib.M_EqStd().mOptStd, "dStrike"),
    ("element", lambda: msglib.M_EqStd().maUnderSpecB.append(), "dBasePrice"),
    ("element of an element",
     lambda: msglib.M_EqStd().maRisklessCrv.append().mZorRateCrvB.maRateCrvTenor.append().mTivMatur, "nDate"),
]


@pytest.mark.parametrize("name, make, label", ORPHANS, ids=[o[0] for o in ORPHANS])
def test_views_outlive_their_owner(name, make, label):
    view = make()
    gc.collect()
    setattr(view, label, "20270115" if label == "nDate" else 3.0)
    junk = churn()
    assert getattr(view, label) == ("20270115" if label == "nDate" else 3.0)
    made = copy.copy(view)
    del view, junk
    gc.collect()
    assert getattr(made, label) is not None


def test_list_views_outlive_their_owner():
    doubles = msglib.M_UnderData().daCorrCoeff
    elements = msglib.M_EqStd().maUnderSpecB
    gc.collect()
    doubles.extend([1.0, 2.0])
    elements.resize(2)
    elements[1].dBasePrice = 7.0
    junk = churn()
    assert list(doubles) == [1.0, 2.0]
    assert elements[1].dBasePrice == 7.0 and len(elements) == 2
    del junk


def shrink_by_resize(request):
    request.maUnderSpecB.resize(1)


def shrink_by_clear(request):
    request.maUnderSpecB.clear()


def shrink_by_assignment(request):
    request.maUnderSpecB = [request.maUnderSpecB[0]]


def shrink_by_none(request):
    request.maUnderSpecB = None


@pytest.mark.parametrize("shrink", [shrink_by_resize, shrink_by_clear, shrink_by_assignment, shrink_by_none])
def test_element_views_of_a_list_that_shrinks_and_grows(shrink):
    request = msglib.M_EqStd()
    elements = request.maUnderSpecB
    elements.resize(3)
    views = list(elements)
    for i, view in enumerate(views):
        view.dBasePrice = float(i)
    last = views[2]
    shrink(request)
    junk = churn()
    uses = [
        lambda: last.dBasePrice,
        lambda: setattr(last, "dBasePrice", 1.0),
        lambda: last.to_json(),
        lambda: last.dump(),
        lambda: last == views[0],
        lambda: copy.copy(last),
        lambda: setattr(last, "sCcy", None),
    ]
    for use in uses:
        with pytest.raises(IndexError, match="element 2 of maUnderSpecB is gone"):
            use()
    assert "no longer holds" in repr(last)
    # Grown again, the view stays gone: it never shows another element.
    elements.resize(3)
    for use in uses:
        with pytest.raises(IndexError, match="element 2 of maUnderSpecB is gone"):
            use()
    assert request.maUnderSpecB[2].dBasePrice is None
    del junk


def test_views_below_elements_that_go():
    request = msglib.M_EqStd()
    curve = request.maRisklessCrv.append()
    tenors = curve.mZorRateCrvB.maRateCrvTenor
    maturity = tenors.append().mTivMatur
    maturity.nDate = "20270115"
    correlations = request.maUnderData.append().daCorrCoeff
    correlations.extend([1.0, 0.5])
    request.maRisklessCrv.clear()
    request.maUnderData.resize(0)
    junk = churn()
    for use in (lambda: maturity.nDate, lambda: len(tenors), lambda: tenors.append(), lambda: tenors[0],
                lambda: curve.mZorRateCrvB, lambda: len(correlations), lambda: correlations.append(1.0),
                lambda: list(correlations)):
        with pytest.raises(IndexError):
            use()
    # Grown again, the views below the gone elements stay gone.
    request.maRisklessCrv.resize(1)
    request.maUnderData.resize(1)
    for use in (lambda: maturity.nDate, lambda: len(tenors), lambda: len(correlations)):
        with pytest.raises(IndexError):
            use()
    maturity = request.maRisklessCrv[0].mZorRateCrvB.maRateCrvTenor.append().mTivMatur
    maturity.nDate = "20270215"
    assert request.maRisklessCrv[0].mZorRateCrvB.maRateCrvTenor[0].mTivMatur.nDate == "20270215"
    with pytest.raises(IndexError):
        list(correlations)
    del junk


def test_assignments_between_views():
    request = msglib.M_EqStd()
    elements = request.maUnderSpecB
    elements.append(msglib.M_UnderSpecB(dBasePrice=1.0))
    elements.append(elements[0])  # a copy of an element of the same list
    elements[1].dBasePrice = 2.0
    assert [e.dBasePrice for e in elements] == [1.0, 2.0]
    elements[0] = elements[1]
    assert [e.dBasePrice for e in elements] == [2.0, 2.0]
    elements[1].dBasePrice = 3.0
    second = elements[1]
    request.maUnderSpecB = [second, elements[0], second]  # copies made before the list changes
    assert [e.dBasePrice for e in elements] == [3.0, 2.0, 3.0]
    request.maUnderSpecB = list(reversed(elements))
    assert [e.dBasePrice for e in elements] == [3.0, 2.0, 3.0]
    other = msglib.M_EqStd()
    other.mOptStd = request.mOptStd
    request.mOptStd = request.mOptStd
    request.mOptStd.dStrike = 5.0
    assert other.mOptStd.dStrike is None
    other.maUnderSpecB = request.maUnderSpecB
    assert other.maUnderSpecB == request.maUnderSpecB
    request.maUnderSpecB[0].dBasePrice = 0.0
    assert other.maUnderSpecB[0].dBasePrice == 3.0


class Shrinking:
    """A number whose conversion empties a list first."""

    def __init__(self, elements):
        self.elements = elements

    def __index__(self):
        self.elements.clear()
        return 1

    def __float__(self):
        self.elements.clear()
        return 1.0


def test_values_are_converted_before_the_field_is_found():
    # Converting a value may run Python code that removes the element being
    # written to: the write then finds no element, rather than freed memory.
    request = msglib.M_EqStd()
    specs, curves, data = request.maUnderSpecB, request.maRisklessCrv, request.maUnderData

    def emptying(elements, value=1.0):
        elements.clear()
        yield value

    writes = [
        (specs, lambda: setattr(specs[1], "dBasePrice", Shrinking(specs))),
        (curves, lambda: setattr(curves[1].mZorRateCrvB, "iRateCrvId", Shrinking(curves))),
        (data, lambda: data[1].daCorrCoeff.append(Shrinking(data))),
        (data, lambda: data[1].daCorrCoeff.extend(emptying(data))),
        (data, lambda: setattr(data[1], "daCorrCoeff", emptying(data))),
        (data, lambda: data[1].daCorrCoeff.__setitem__(0, Shrinking(data))),
        (curves, lambda: setattr(curves[1].mZorRateCrvB, "maRateCrvTenor",
                                 emptying(curves, msglib.M_RateCurveTenor()))),
    ]
    for elements, write in writes:
        elements.resize(2)
        if elements is data:
            data[1].daCorrCoeff.append(0.5)
        view = elements[1]
        junk = churn()
        with pytest.raises(IndexError):
            write()
        assert len(elements) == 0
        elements.resize(2)
        with pytest.raises(IndexError):
            view == type(view)()
        assert elements[1] == type(view)()
        del junk


def list_in_a_sub_message():
    """The first class, by name, with a sub-message that holds a message
    list: the class, the sub-message's label and the list's label."""
    from conftest import nested_field
    return nested_field("messages")


# Ways in which a list's owner gets new contents, with as many elements as
# before.
REPLACED = [
    ("owner cleared", lambda obj, sub, lst: getattr(obj, sub).clear()),
    ("its field cleared", lambda obj, sub, lst: obj.clear(sub)),
    ("every field cleared", lambda obj, sub, lst: obj.clear()),
    ("owner assigned a dict", lambda obj, sub, lst: setattr(obj, sub, {lst: [{}, {}]})),
    ("owner assigned a message", lambda obj, sub, lst: setattr(obj, sub, type(getattr(obj, sub))(**{lst: [{}, {}]}))),
    ("owner assigned None", lambda obj, sub, lst: setattr(obj, sub, None)),
]


@pytest.mark.parametrize("replace", [r[1] for r in REPLACED], ids=[r[0] for r in REPLACED])
def test_element_views_inside_a_sub_message_whose_owner_is_replaced(replace):
    owner, sub, lst = list_in_a_sub_message()
    obj = owner()
    elements = getattr(getattr(obj, sub), lst)
    elements.resize(2)
    view = elements[1]
    replace(obj, sub, lst)
    if len(elements) < 2:
        elements.resize(2)  # as many elements as before, none of them the view's
    with pytest.raises(IndexError, match=f"element 1 of {lst} is gone"):
        view.to_dict()
    # The list view is a place, which reads the list as it is now.
    assert len(getattr(getattr(obj, sub), lst)) == len(elements) == 2
