#include "widgets/ProgramLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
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

// The application's style with one mend. For a right-to-left push button
// with an icon, Qt places the icon at the right of the centred label and
// asks for the text right-aligned against it; a painter that itself draws
// right to left (as every painter of a right-to-left application does)
// mirrors that alignment once more, so the text lands at the far left. While
// such a label is drawn, its text's right alignment is taken as it stands.
class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool outer = FRightToLeftIconLabel;
        FRightToLeftIconLabel = element == CE_PushButtonLabel && button && !button->icon.isNull() &&
                                button->direction == Qt::RightToLeft && painter->layoutDirection() == Qt::RightToLeft;
        QProxyStyle::drawControl(element, option, painter, widget);
        FRightToLeftIconLabel = outer;
    }

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override
    {
        if (FRightToLeftIconLabel && (flags & Qt::AlignRight))
            flags |= Qt::AlignAbsolute;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    }

private:
    // Drawing runs on the GUI thread only.
    mutable bool FRightToLeftIconLabel = false;
};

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

void InstallProgramStyle()
{
    if (dynamic_cast<TProgramStyle *>(QApplication::style()))
        return;
    // The proxy takes the style the application would have drawn with.
    QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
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
