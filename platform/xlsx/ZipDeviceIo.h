#pragma once

#include <QIODevice>

#include <ioapi.h>

namespace harkel::xlsx::detail {

// The zip library's file operations over an open, seekable QIODevice, which
// is passed in place of a path. The device is neither opened nor closed
// here; it belongs to the caller.
zlib_filefunc64_def DeviceFileFunctions();

} // namespace harkel::xlsx::detail
