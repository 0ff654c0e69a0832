# Each line marked "error: <code>" is one that mypy must refuse, with that
# error code, with the module's type stubs; no other line.
from decimal import Decimal
from fractions import Fraction

import msglib

request = msglib.M_EqStd()
request.mOptStd.dStrike = "x"  # error: assignment
request.mOptStd.dStrikePrice = 1.0  # error: attr-defined
request.mOptStd = msglib.M_SysReject()  # error: assignment
request.mSensitivityB.bZorGreeksCalcYN = 1  # error: assignment
request.maUnderData.resize(1)
request.maUnderData[0].daCorrCoeff.append("x")  # error: arg-type
request.maUnderData[0].daCorrCoeff = ["x"]  # error: list-item
request.maUnderSpecB.append(msglib.M_OptStd())  # error: arg-type
request.maUnderData = [msglib.M_UnderSpecB()]  # error: list-item
count: int = request.mOptStd.dStrike  # error: assignment
option = msglib.M_OptStd(dStrike="x")  # error: arg-type
text: bytes = request.to_json()  # error: assignment
copy: msglib.M_OptStd = msglib.M_EqStd.from_json("{}")  # error: assignment
msglib.M_McParam().iNoSim = "x"  # error: assignment
msglib.M_OptStd().sOptRight = 1  # error: assignment
msglib.M_OptFwd().nFwdStartDate = 20260101  # error: assignment
msglib.M_IrCancelable().iaAppPeriodNo.append("x")  # error: arg-type
msglib.M_IrCancelable().iaAppPeriodNo = [1.5]  # error: list-item
strike_field: float = msglib.M_OptStd.dStrike  # error: assignment
request.mOptStd.label  # error: attr-defined
not_a_request: msglib.M_OptStd = msglib.new("M_EqStd")  # error: assignment
positional = msglib.M_OptStd("CALL", 95.0)  # error: misc
msglib.new(name_or_number="M_EqStd")  # error: call-overload
msglib.M_EqStd.from_json(text="{}")  # error: call-arg
request.maUnderSpecB.append(element=None)  # error: call-arg
request.maUnderSpecB[0:1] = msglib.M_UnderSpecB()  # error: index
request.maUnderData[0].daCorrCoeff = b"\x01"  # error: assignment
request.maUnderData[0].daCorrCoeff.extend(b"\x01")  # error: arg-type
request.maUnderData[0].daCorrCoeff += b"\x01"  # error: arg-type
request.maUnderData[0].daCorrCoeff[0:1] = b"\x01"  # error: call-overload
msglib.M_IrCancelable().iaAppPeriodNo = "12"  # error: assignment
msglib.M_UnderData(daCorrCoeff=b"\x01")  # error: arg-type
message = msglib.Message()  # error: abstract
values = msglib.IntList()  # error: call-arg
request.maUnderSpecB.sort()  # error: call-arg
request.mOptStd.dStrike = Decimal("1.5")  # error: assignment
msglib.M_OptStd(dStrike=Fraction(3, 2))  # error: arg-type
request.maUnderData[0].daCorrCoeff.append(Decimal(1))  # error: arg-type
msglib.M_McParam().iNoSim = 2.0  # error: assignment
msglib.M_IrCancelable().iaAppPeriodNo[0] = 1.5  # error: call-overload
msglib.M_IrCancelable(iaAppPeriodNo=b"\x01")  # error: arg-type
msglib.M_IrCancelable().iaAppPeriodNo.insert(0, 1.5)  # error: arg-type
cancelable = msglib.M_IrCancelable()
cancelable.iaAppPeriodNo += [1.5]  # error: list-item
msglib.M_OptStd(sOptRight=1)  # error: arg-type
msglib.M_SensitivityB(bZorGreeksCalcYN=1)  # error: arg-type
msglib.M_OptStd(dStrik=95.0)  # error: call-arg
