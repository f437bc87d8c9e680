#include "core/OrvelUtils.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace harkel {

void SetRightToLeftLayout(QWidget *control)
{
    if (!control)
        return;
    // Mirroring the control also mirrors the reading order and the default
    // (leading) alignment of its text, so one setting covers all of it;
    // but a text edit's lines follow its document, which must be told.
    control->setLayoutDirection(Qt::RightToLeft);
    QTextDocument *document = nullptr;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        document = plain->document();
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        document = rich->document();
    if (document) {
        QTextOption option = document->defaultTextOption();
        option.setTextDirection(Qt::RightToLeft);
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        document->setDefaultTextOption(option);
    }
}

TVarType TypeNameToVarType(const QString &word)
{
    static const struct {
        const char16_t *word;
        TVarType type;
    } kWords[] = {
        {u"int64", varInt64},   {u"real", varDouble},    {u"currency", varCurrency},
        {u"datetime", varDate}, {u"string", varUString}, {u"boolean", varBoolean},
    };
    for (const auto &w : kWords) {
        if (SameText(word, QString::fromUtf16(w.word)))
            return w.type;
    }
    return varUString;
}

} // namespace harkel
