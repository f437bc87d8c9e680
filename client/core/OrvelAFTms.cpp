/*
 * Implements the auto-form edit. The constructor makes it a money edit and turns each burst of
 * refused fraction signals into one deferred error box. Each auto-form method switches on the edit
 * type to clear, test, read, check or set the value. Money text is read through ReadMoneyText and
 * written through MoneyText. CheckAFValue performs the same conversions as SetAFValue but drops
 * their results, so it throws the same errors without changing the edit.
 */
#include "core/OrvelAFTms.h"

#include "core/Prompter.h"
#include "text/FarsiText.h"

namespace harkel {

namespace {

const QString kFractionRefused =
    QStringLiteral("مبلغ «%1» اعشار دارد و در «%2» پذیرفته نشد؛ مبلغ را بدون اعشار بنویسید.");

} // namespace

QString TAFAdvEdit::FractionRefusedText(const QString &Field, const QString &Text)
{
    // The refused text fills %1 and the field's name fills %2.
    return kFractionRefused.arg(LeftToRightIsolate(Text), Field);
}

TAFAdvEdit::TAFAdvEdit(QWidget *parent) : TAdvEdit(parent)
{
    SetEditType(TAdvEditType::etMoney);
    // Told once the key or paste is over and the edit shows what it kept;
    // keys refused before the box shows (typed ahead) are told by that one
    // box.
    connect(this, &TAdvEdit::FractionRefused, this, [this](const QString &Text) {
        // Refusals that arrive before the queued box has run return here, so several keys typed
        // ahead give one box, and that box quotes the first refused text.
        if (FFractionTold)
            return;
        FFractionTold = true;
        // Queued so that the box opens only after the current key or paste handler has returned
        // and the edit shows what it kept.
        QMetaObject::invokeMethod(
            this,
            [this, Text] {
                // Cleared before the box opens, so a later refusal can queue a box of its own.
                FFractionTold = false;
                // An empty caption falls back to the widget's objectName.
                const QString field = GetAFCaption().isEmpty() ? objectName() : GetAFCaption();
                Prompter().MessageDlg(FractionRefusedText(field, Text), TMsgDlgType::mtError, mbOKOnly);
            },
            Qt::QueuedConnection);
    });
}

qint64 TAFAdvEdit::MoneyValue() const
{
    qint64 amount = 0;
    // Text that ReadMoneyText rejects, such as an empty field, reads as 0.
    return ReadMoneyText(text(), amount) ? amount : 0;
}

void TAFAdvEdit::AFClear()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        SetIntValue(0);
        break;
    case TAdvEditType::etMoney:
        // Money gets a formatted zero rather than an empty text, so the cleared field still shows
        // an amount.
        setText(MoneyText(0));
        break;
    case TAdvEditType::etFloat:
        SetFloatValue(0);
        break;
    case TAdvEditType::etString:
        clear();
        break;
    }
}

bool TAFAdvEdit::AFIsEmpty()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        return IntValue() == 0;
    case TAdvEditType::etMoney:
        // A money field counts as empty when its amount is 0, and that includes text that cannot
        // be read as an amount.
        return MoneyValue() == 0;
    case TAdvEditType::etFloat:
        return FloatValue() == 0;
    case TAdvEditType::etString:
        break;
    }
    // Text fields, and any edit type not listed above, are empty only when their text is empty.
    return text().isEmpty();
}

Variant TAFAdvEdit::GetAFValue()
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        return Variant(IntValue());
    case TAdvEditType::etMoney:
        return Variant(MoneyValue());
    case TAdvEditType::etFloat:
        return Variant(FloatValue());
    case TAdvEditType::etString:
        break;
    }
    return Variant(text());
}

QString TAFAdvEdit::GetAFTypeWord() const
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
    // Money falls through to "int64" because its value is the qint64 from MoneyValue.
    case TAdvEditType::etMoney:
        return QStringLiteral("int64");
    case TAdvEditType::etFloat:
        return QStringLiteral("real");
    case TAdvEditType::etString:
        break;
    }
    return QStringLiteral("string");
}

void TAFAdvEdit::CheckAFValue(const Variant &Value)
{
    // Each case must make the same conversion as the matching case in SetAFValue, so that a value
    // passing this check is sure to set.
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        (void)Value.toInt();
        return;
    case TAdvEditType::etMoney:
        (void)MoneyAmount(Value);
        return;
    case TAdvEditType::etFloat:
        (void)Value.toDouble();
        return;
    case TAdvEditType::etString:
        break;
    }
    (void)Value.toString();
}

void TAFAdvEdit::SetAFValue(const Variant &Value)
{
    switch (EditType()) {
    case TAdvEditType::etNumeric:
        SetIntValue(Value.toInt());
        return;
    case TAdvEditType::etMoney:
        setText(MoneyText(MoneyAmount(Value)));
        return;
    case TAdvEditType::etFloat:
        SetFloatValue(Value.toDouble());
        return;
    case TAdvEditType::etString:
        break;
    }
    setText(Value.toString());
}

} // namespace harkel
