/*
 * Throws the list's index error outside the template, whose header then needs no exception header.
 */
#include "media/ObjList.h"

#include "platform/Exceptions.h"

namespace kivo {

void RaiseObjectListIndexError(int index) { throw EListError(index); }

} // namespace kivo
