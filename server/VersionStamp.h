#pragma once

// Version stamps of stored records: opaque texts, new on every update, so a
// client holding an older stamp finds out that the record changed.

#include "RandomToken.h"

namespace harkel::server {

inline QString newVersionStamp()
{
    return randomToken128();
}

} // namespace harkel::server
