# numpy's scalars on every road that takes a number: mypy --strict passes
# this script with the module's type stubs, and the module runs it.
from typing import Union

import msglib
import numpy as np

# Each field takes each of them through a union, which mypy passes only if
# it passes each of its types.
Integer = Union[np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.bool_]
Double = Union[np.float64, np.float32, np.float16, Integer]

INTEGERS: tuple[Integer, ...] = (np.int8(-8), np.int16(16), np.int32(-32), np.int64(64), np.uint8(8), np.uint16(16),
                                 np.uint32(32), np.uint64(64), np.bool_(True))
DOUBLES: tuple[Double, ...] = (np.float64(0.5), np.float32(0.25), np.float16(1.5), *INTEGERS)


def integers(x: Integer) -> None:
    parameters = msglib.M_McParam(iNoSim=x)
    parameters.iNoSim = x
    cancelable = msglib.M_IrCancelable(iaAppPeriodNo=[x])
    periods = cancelable.iaAppPeriodNo
    periods.append(x)
    periods.insert(0, x)
    periods[0] = x
    periods[0:1] = [x, x]
    periods.extend((x, x))
    periods += [x]
    cancelable.iaAppPeriodNo += (x,)
    cancelable.iaAppPeriodNo = [x, 1]


def doubles(x: Double) -> None:
    option = msglib.M_OptStd(dStrike=x)
    option.dStrike = x
    data = msglib.M_UnderData(daCorrCoeff=[x, 0.5])
    coefficients = data.daCorrCoeff
    coefficients.append(x)
    coefficients.insert(0, x)
    coefficients[0] = x
    coefficients[0:1] = (x, x)
    coefficients.extend([x, x])
    coefficients += [x]
    data.daCorrCoeff += (x,)
    data.daCorrCoeff = [x, 1.0]


def boolean(x: np.bool_) -> None:
    sensitivity = msglib.M_SensitivityB(bZorGreeksCalcYN=x)
    sensitivity.bZorGreeksCalcYN = x


for integer in INTEGERS:
    integers(integer)
for double in DOUBLES:
    doubles(double)
boolean(np.bool_(False))
# Arrays are iterables of numbers.
data = msglib.M_UnderData(daCorrCoeff=np.array([1.0, 0.5]))
data.daCorrCoeff.extend(np.arange(3, dtype=np.int16))
data.daCorrCoeff[0:2] = np.linspace(0.0, 1.0, 2, dtype=np.float32)
msglib.M_IrCancelable().iaAppPeriodNo = np.array([1, 2], dtype=np.uint8)
