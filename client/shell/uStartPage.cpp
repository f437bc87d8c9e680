#include "uStartPage.h"

namespace harkel {

void AddSplashMessage(const QString &Line)
{
    Q_UNUSED(Line);
}

} // namespace harkel
