// Every control of a form carries the name the design gives it (btnOk,
// lstUnits, ...): tests find controls by these names, and so can a user's
// style sheet.
#pragma once

#include <QString>

namespace vxm::tools {

template <typename T> T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace vxm::tools
