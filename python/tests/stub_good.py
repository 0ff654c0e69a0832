# A script that uses the module as its README shows, and more: mypy --strict
# passes it with the module's type stubs, and the module runs it.
import copy

import msglib

request = msglib.M_EqStd()
request.mOptStd.sOptRight = "CALL"
request.mOptStd.dStrike = 100
msglib.M_McParam().iNoSim = True  # a bool is a number when assigned
request.mOptStd = msglib.M_OptStd(sOptRight="PUT", dStrike=95.0)
underlying = request.maUnderSpecB.append()
underlying.dBasePrice = 100.0
request.maUnderData.resize(2)
request.maUnderData[0].daCorrCoeff.extend([1.0, 0.3])
request.maUnderData[1].daCorrCoeff = (0.3, 1)
request.maUnderSpecB = [underlying, msglib.M_UnderSpecB(sCcy="KRW")]
strike: float = request.mOptStd.dStrike or 0.0
names: list[str] = [cls.__name__ for cls in msglib.classes()]
text: str = request.to_json(pretty=True)
again: msglib.M_EqStd = msglib.M_EqStd.from_json(text)
same: bool = again == copy.deepcopy(request)
dump: str = again.dump()
first: msglib.M_UnderSpecB = request.maUnderSpecB[0]
rates: list[float] = request.maUnderData[0].daCorrCoeff[0:1]
any_message: msglib.Message = msglib.new("M_EqStd")
try:
    msglib.M_EqStd.from_json("{")
except msglib.Error as error:
    code: int = error.code
field: msglib.Field = msglib.M_OptStd.dStrike
label: str = msglib.M_OptStd.dStrike.label
member: type[msglib.Message] | None = msglib.M_EqStd.mOptStd.member
by_name: msglib.M_EqStd = msglib.new("M_EqStd")
by_number: msglib.Message = msglib.new(3540)
unknown: msglib.Message = msglib.new("M_" + "EqStd")
request.mOptStd = None
request.mOptStd.dStrike = None
request.maUnderData[0].daCorrCoeff = None
request.maUnderSpecB = None
request.maUnderData[0].daCorrCoeff += [0.5, 1]
request.maUnderData[0].daCorrCoeff.extend(x / 2 for x in range(3))
request.maUnderData[0].daCorrCoeff = range(3)
request.maUnderData[0].daCorrCoeff[0:1] = (2.0,)
msglib.M_IrCancelable().iaAppPeriodNo += (1, 2)
request.maUnderSpecB += [msglib.M_UnderSpecB(), {"sCcy": "USD"}]
request.maUnderSpecB[0] = {"sCcy": "KRW"}
from_dict: msglib.M_EqStd = msglib.M_EqStd.from_dict({"mOptStd": {"dStrike": 95.0}})
added: msglib.M_UnderSpecB = request.maUnderSpecB.append({"sCcy": "EUR"})
fresh: list[msglib.Message] = [cls() for cls in msglib.classes()]
request.maUnderSpecB.sort(key=lambda u: u.dBasePrice or 0.0, reverse=True)
