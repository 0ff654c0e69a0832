# numpy's scalars that a field does not take: each line marked
# "error: <code>" is one that mypy must refuse, with that error code, with
# the module's type stubs; no other line.
import msglib
import numpy as np

option = msglib.M_OptStd()
option.dStrike = np.complex64(1)  # error: assignment
option.dStrike = np.datetime64("2027-01-15")  # error: assignment
option.dStrike = np.str_("1.5")  # error: assignment
option.sOptRight = np.float64(1)  # error: assignment
msglib.M_OptStd(sOptRight=np.bool_(True))  # error: arg-type
msglib.M_McParam().iNoSim = np.float32(2)  # error: assignment
msglib.M_McParam(iNoSim=np.float64(2))  # error: arg-type
msglib.M_McParam().iNoSim = np.timedelta64(1)  # error: assignment
msglib.M_SensitivityB().bZorGreeksCalcYN = np.int64(1)  # error: assignment
msglib.M_SensitivityB(bZorGreeksCalcYN=np.float32(1))  # error: arg-type
msglib.M_SensitivityB().bZorGreeksCalcYN = np.void(b"\x01")  # error: assignment
msglib.M_SensitivityB().bZorGreeksCalcYN = np.array(True)  # error: assignment
msglib.M_IrCancelable().iaAppPeriodNo.append(np.float16(1))  # error: arg-type
msglib.M_IrCancelable().iaAppPeriodNo = [np.float64(1)]  # error: list-item
data = msglib.M_UnderData()
data.daCorrCoeff.append(np.timedelta64(1))  # error: arg-type
data.daCorrCoeff = [np.complex128(1)]  # error: list-item
data.daCorrCoeff.insert(0, np.datetime64("2027-01-15"))  # error: arg-type
