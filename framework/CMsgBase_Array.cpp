#include "CMsgBase_Array.h"

CMsgBase_Array::CMsgBase_Array() noexcept = default;

CMsgBase_Array::CMsgBase_Array(const CMsgBase_Array &source)
    : m_sArrayName(source.m_sArrayName), m_sLastError(source.m_sLastError) {}

CMsgBase_Array &CMsgBase_Array::operator=(const CMsgBase_Array &source) {
    m_sArrayName = source.m_sArrayName;
    m_sLastError = source.m_sLastError;
    return *this;
}

CMsgBase_Array::~CMsgBase_Array() = default;

CString CMsgBase_Array::GetLastError() { return m_sLastError; }
