#include "clientlibrary.h"

namespace clientlibrary {

// libfbclient takes the name's bytes as the file system's, which are UTF-8.
DatabaseName ForClient(const QString& name)
{
    return {name.toUtf8(), false};
}

} // namespace clientlibrary
