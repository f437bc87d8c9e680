#include "documents/TestPlanU.h"

#include "OrvelAutoForms.h"
#include "core/OrvelUtils.h"
#include "documents/DataSources.h"
#include "documents/DocFrameU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "variant/Error.h"
#include "variant/Money.h"
#include "widgets/PendingMessages.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>

#include <exception>
#include <vector>

namespace harkel {
namespace {

enum class TCommand {
    GotoArchiveTab,
    GotoNewTab,
    GotoTempTab,
    GotoDoc,
    First,
    Prior,
    Next,
    Last,
    Clone,
    Delete,
    Revoke,
    Save,
    TmpSave,
    Set
};

struct CommandWord {
    const char *Word;
    TCommand Command;
    const char *Label;
};

const CommandWord kCommands[] = {
    {"GotoArchiveTab", TCommand::GotoArchiveTab, "GotoArchiveDocsTab"},
    {"GotoNewTab", TCommand::GotoNewTab, "GotoNewDocTab"},
    {"GotoTempTab", TCommand::GotoTempTab, "GotoTempDocsTab"},
    {"GotoDoc", TCommand::GotoDoc, "GotoDoc"},
    {"First", TCommand::First, "First"},
    {"Prior", TCommand::Prior, "Prior"},
    {"Next", TCommand::Next, "Next"},
    {"Last", TCommand::Last, "Last"},
    {"Clone", TCommand::Clone, "Clone"},
    {"Delete", TCommand::Delete, "Delete"},
    {"Revoke", TCommand::Revoke, "Revoke"},
    {"Save", TCommand::Save, "Save"},
    {"TmpSave", TCommand::TmpSave, "TmpSave"},
    {"Set", TCommand::Set, "Set"},
};

// A command that ends without a result line.
struct NoResult {};

// The arguments split at every comma; an empty text gives none.
QStringList Items(const QString &Arguments)
{
    return Arguments.isEmpty() ? QStringList() : Arguments.split(u',');
}

// A count or a delay: the item trimmed, as a 32-bit decimal integer; a text
// that does not read fails the command with the conversion's message.
int Number(const QString &Item)
{
    return Variant(Item.trimmed()).toInt();
}

// Comma-separated items as a delimited list reads them: blanks do not split,
// and an item that starts with a double quote runs to its closing quote
// (two quotes inside stand for one), so it may hold commas.
QStringList DelimitedItems(const QString &Text)
{
    QStringList items;
    if (Text.isEmpty())
        return items;
    qsizetype i = 0;
    while (true) {
        QString item;
        if (i < Text.size() && Text.at(i) == u'"') {
            ++i;
            while (i < Text.size()) {
                if (Text.at(i) == u'"') {
                    if (i + 1 < Text.size() && Text.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text.at(i++);
            }
        }
        while (i < Text.size() && Text.at(i) != u',')
            item += Text.at(i++);
        items << item;
        if (i >= Text.size())
            break;
        ++i; // the comma; a comma at the end leaves an empty last item
    }
    return items;
}

QString MessageOf(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TTestPlan::TTestPlan(TfrmDocView *frmDocView) : QObject(frmDocView), FfrmDocView(frmDocView)
{
}

TTestPlan::~TTestPlan() = default;

void TTestPlan::Run(const QString &strScript)
{
    FScript = strScript.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The split leaves one empty line after a final line break; empty lines
    // run nothing anyway.
    const QPointer<TfrmDocView> page(FfrmDocView);
    // A document the form cannot hold is the result of the command that
    // showed it: no box waits for a click while the plan runs.
    struct Restore {
        QPointer<TfrmDocView> page;
        std::function<void(const QString &)> previous;
        ~Restore()
        {
            if (page)
                page->OnDocLoadError = std::move(previous);
        }
    } restore{page, page->OnDocLoadError};
    page->OnDocLoadError = [this](const QString &Message) { FLoadErrors << Message; };
    for (const QString &line : std::as_const(FScript)) {
        if (!page)
            return;
        RunLine(line);
    }
}

QString TTestPlan::CurrentIDText() const
{
    QLineEdit *edit = FfrmDocView->CurrentIDEdit();
    return edit ? edit->text() : QString();
}

void TTestPlan::WaitWhileInProgress() const
{
    while (FfrmDocView->InProgress())
        LetMessagesRunFor(0);
}

bool TTestPlan::Cycle(const std::function<bool()> &Operation, QString &Message)
{
    TfrmDocView *page = FfrmDocView;
    page->FInProgress = true;
    page->DisableAll();
    struct Restore {
        TfrmDocView *page;
        ~Restore()
        {
            page->RefreshActionStates();
            page->FInProgress = false;
        }
    } restore{page};
    const bool done = Operation();
    if (!done && page->FDataSource)
        Message = page->FDataSource->ErrorMessage();
    return done;
}

void TTestPlan::Report(const QString &Label, const QString &Before, const QString &After, const QString &Result,
                       int Code)
{
    QString result = Result;
    int code = Code;
    // A command that showed a document the form cannot hold reports it as an
    // error caught, after its own failure when it had one.
    if (!FLoadErrors.isEmpty()) {
        const QString loadErrors = FLoadErrors.join(QStringLiteral("\r\n"));
        FLoadErrors.clear();
        if (code == 0) {
            result = loadErrors;
            code = 1;
        } else {
            result += QStringLiteral("\r\n") + loadErrors;
        }
    }
    if (OnResult)
        OnResult(this, QStringLiteral("%1, %2 - %3: ").arg(Label, Before, After) + result, code);
}

void TTestPlan::RunLine(const QString &Line)
{
    const QString trimmed = Line.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    const QString word = blank < 0 ? trimmed : trimmed.left(blank).trimmed();
    const QString arguments = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    const CommandWord *command = nullptr;
    for (const CommandWord &c : kCommands)
        if (word.compare(QLatin1String(c.Word), Qt::CaseInsensitive) == 0) {
            command = &c;
            break;
        }
    if (!command)
        return;

    FLoadErrors.clear();
    TfrmDocView *page = FfrmDocView;
    QString result = TestPlanText::OK;
    int code = 0;
    QString before;
    QString after;
    const auto fail = [&](const QString &Message, int Code) {
        if (Message.isEmpty())
            return;
        result = Message;
        code = Code;
    };
    try {
        const QStringList items = command->Command == TCommand::Set ? QStringList() : Items(arguments);
        int delay = 0;
        bool wait = true;
        before = CurrentIDText();
        switch (command->Command) {
        case TCommand::GotoArchiveTab:
        case TCommand::GotoNewTab:
        case TCommand::GotoTempTab: {
            if (!items.isEmpty())
                delay = Number(items.at(0));
            const int tab = command->Command == TCommand::GotoNewTab    ? 0
                            : command->Command == TCommand::GotoTempTab ? 1
                                                                        : 2;
            bool allow = true;
            page->tsetCategoryChange(tab, allow);
            if (allow) {
                const QSignalBlocker block(page->tsetCategory);
                page->tsetCategory->setCurrentIndex(tab);
            } else {
                result = TestPlanText::TabChangeNotAllowed;
                code = -1;
                wait = false;
            }
            break;
        }
        case TCommand::GotoDoc: {
            if (items.isEmpty())
                throw NoResult{};
            const qint64 serialID = Variant(items.at(0).trimmed()).toInt64();
            if (items.size() >= 2)
                delay = Number(items.at(1));
            QLineEdit *edit = page->CurrentIDEdit();
            if (!edit)
                throw NoResult{};
            // The page shows the id the plan goes to; the plan's own number
            // is gone to, 64 bits wide, also one the edit could not take (an
            // id below 0 is not found, as one without a document).
            edit->setText(SerialIDText(serialID));
            QString message;
            bool found = false;
            Cycle(
                [&] {
                    found = page->FDocManager->GotoDoc(serialID, message, true);
                    return true;
                },
                message);
            if (!found) {
                fail(message, -1);
                edit->setText(SerialIDText(page->FDocManager->GetCurrentDocSerialID()));
            }
            break;
        }
        case TCommand::Next:
        case TCommand::Prior: {
            const int count = items.isEmpty() ? 1 : Number(items.at(0));
            if (items.size() >= 2)
                delay = Number(items.at(1));
            const bool next = command->Command == TCommand::Next;
            for (int n = 1; n <= count; ++n) {
                QString message;
                const bool moved = Cycle(
                    [&] { return next ? page->FDocManager->Next(true) : page->FDocManager->Prior(true); }, message);
                if (!moved && !message.isEmpty()) {
                    result = message + TestPlanText::BreakOnIteration + QString::number(n);
                    code = -1;
                    break;
                }
                WaitWhileInProgress();
                LetMessagesRunFor(delay);
                after = CurrentIDText();
            }
            Report(QLatin1String(command->Label), before, after, result, code);
            return;
        }
        case TCommand::Set:
            SetFields(arguments, delay);
            break;
        default: {
            if (!items.isEmpty())
                delay = Number(items.at(0));
            TDocManager &manager = *page->FDocManager;
            QString message;
            const bool done = Cycle(
                [&] {
                    switch (command->Command) {
                    case TCommand::First:
                        return manager.First(true);
                    case TCommand::Last:
                        return manager.Last(true);
                    case TCommand::Clone:
                        return manager.Clone();
                    case TCommand::Delete:
                        return manager.Delete();
                    case TCommand::Revoke:
                        return manager.Revoke();
                    case TCommand::Save:
                        return manager.Save();
                    default:
                        return manager.TempSave();
                    }
                },
                message);
            if (!done)
                fail(message, -1);
            break;
        }
        }
        if (wait) {
            WaitWhileInProgress();
            LetMessagesRunFor(delay);
        }
        after = CurrentIDText();
    } catch (const NoResult &) {
        return;
    } catch (const std::exception &e) {
        result = MessageOf(e);
        code = 1;
    }
    Report(QLatin1String(command->Label), before, after, result, code);
}

void TTestPlan::SetFields(const QString &Arguments, int &Delay)
{
    if (Arguments.isEmpty())
        throw Error(TestPlanText::SetWithoutItems);
    QStringList items = DelimitedItems(Arguments);
    TfrmDoc *form = FfrmDocView->frmDoc();
    TDocFields fields;
    if (form)
        form->Save(fields);
    // The form's spelling of a field name; empty for a name the form lacks.
    const auto keyOf = [&fields](const QString &Name) {
        for (const auto &entry : fields)
            if (entry.first.compare(Name, Qt::CaseInsensitive) == 0)
                return entry.first;
        return QString();
    };
    // A last item without a value is the delay, unless it names a field of
    // the form: "Debit=" gives that field an empty value.
    const QString last = items.last();
    const qsizetype lastEq = last.indexOf(u'=');
    if (lastEq < 0 || (last.mid(lastEq + 1).isEmpty() && keyOf(last.left(lastEq).trimmed()).isEmpty())) {
        Delay = Number(last);
        items.removeLast();
    }
    if (!form)
        throw Error(TestPlanText::SetWithoutForm);

    // Every value is converted before any field changes: a value that does
    // not fit its field leaves the form as it was. A refusal names the field
    // as the plan does and by its caption, when the form gives one.
    std::vector<std::pair<QString, Variant>> values;
    for (const QString &item : std::as_const(items)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = (eq < 0 ? item : item.left(eq)).trimmed();
        const QString text = eq < 0 ? QString() : item.mid(eq + 1);
        const QString key = keyOf(name);
        if (key.isEmpty())
            continue; // a field the form lacks
        // The field's caption and type, as the form's binder gives them:
        // the type its control declares, else that of the value it holds; a
        // field that holds nothing takes a text.
        QString caption, word;
        form->AutoForm1->GetFieldCaptionAndType(key, caption, word);
        const auto shown = [&] { return caption.isEmpty() ? name : caption; };
        const Variant current = form->AutoForm1->GetAFFields(key);
        const TVarType type = !word.isEmpty()           ? TypeNameToVarType(word)
                              : current.isEmptyOrNull() ? varUString
                                                        : current.type() & varTypeMask;
        Variant value;
        if (type == varDate) {
            if (!IsValidJalaliText(text.trimmed()))
                throw Error(TestPlanText::InvalidDate.arg(name, shown()));
            value = Variant::fromDateTime(JalaliTextToDateTime(text.trimmed()));
        } else if (text.trimmed().isEmpty() && !IsStringVarType(type)) {
            // Only a text may be empty: a number, an amount or a yes-or-no
            // field needs a value.
            throw Error(TestPlanText::EmptyValue.arg(name, shown()));
        } else if (current.isEmptyOrNull()) {
            value = Variant(text);
        } else if ((current.type() & varTypeMask) == varInt64) {
            // A 64-bit integer is an amount of the money edit: one too
            // large for it, however it is written, is refused in its digits.
            value = Variant(MoneyAmount(Variant(text)));
        } else {
            value = Variant(text).asType(current.type());
        }
        values.emplace_back(key, value);
    }
    for (const auto &[key, value] : values)
        fields.AddOrSetValue(key, value);
    form->Load(fields);
}

} // namespace harkel
