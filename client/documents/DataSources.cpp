/*
 * Supplies the base's one shared behaviour: UnLockDocAll releases nothing and answers true.
 */
#include "documents/DataSources.h"

namespace harkel {

bool TDataSource::UnLockDocAll(qint64)
{
    return true;
}

} // namespace harkel
