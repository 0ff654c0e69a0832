// The call library's interface: the generic tagged message, its dictionary, the
// value types, the text stream and the exception. This is our own small
// implementation of the operations the message classes rely on.
#pragma once

#include "CMsg.h"
#include "CMsgDic.h"
#include "CStream.h"
#include "CString.h"
#include "CValues.h"
