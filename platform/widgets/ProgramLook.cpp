#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace harkel {

namespace {

// The Persian face of fonts-noto-ui-core: Noto Sans Arabic's letters with
// line metrics made for user interfaces (about 1.4 em where the text face
// takes 2.1 em for stacked marks). At 8 points (11 pixels) a line is 15
// pixels high, and an address or a date fits the widths the forms give
// their columns.
const QString kFamily = QStringLiteral("Noto Sans Arabic UI");
constexpr int kPointSize = 8;

} // namespace

QFont ProgramFont()
{
    QFont font(kFamily, kPointSize);
    // Latin text the face lacks is drawn by the plain sans face.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void InstallProgramFont()
{
    QApplication::setFont(ProgramFont());
}

QTranslator *InstallQtTranslation()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // One translator, a child of the application, installed once.
    const QString name = QStringLiteral("harkelQtTexts");
    if (auto *installed = app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return installed;
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    if (!translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace harkel
