/*
 * Runs the host side of plug-in loading. TPlug::Load checks each package through PluginManager,
 * records its file name and makes a TPlugInAction that every registered TCustomPlugInGUI is shown.
 * Triggering that action goes to PlugInActionExecute, which reuses or replaces the single live
 * plug-in instance and calls its class's Exec with the shared FParams. Before placing an action,
 * each presenter splits its GUI path into levels in SetGUIPath, and LoadStructure feeds presenters
 * bare paths through a dummy action. Hold and EndHold keep a nesting counter that switches the
 * action group off, and RunningFlag allows only one run at a time.
 */
#include "reports/OrvelPlug.h"

#include "core/Prompter.h"
#include "report/ScriptRegistry.h"

#include <QActionGroup>
#include <QDebug>
#include <QDir>
#include <QIcon>

#include <algorithm>

namespace harkel {
namespace {

// Texts shown by PlugInActionExecute: the first heads every load failure, and the second follows
// it on a new line when the loaded class does not match the action's name or GUID.
const QString kLoadError = QStringLiteral("خطای بارگذاری افزونه");
const QString kMismatch = QStringLiteral("عدم سازگاری اطلاعات فایل");

// Keeps the running flag up for one run, whatever way the run ends.
class RunningFlag {
public:
    // Sets the referenced flag on construction and clears it in the destructor, so FIsRunning is
    // cleared on an early return and on an exception.
    explicit RunningFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }

private:
    // Held by reference, so a RunningFlag must not outlive the flag it guards.
    bool &m_flag;
};

} // namespace

// Only stores the identity fields; text, tips, icon and the triggered handler are set afterwards
// by TPlug::CreatePlugInAction.
TPlugInAction::TPlugInAction(QObject *AOwner, TButtonSize ImageSize, double Order, const QUuid &PlugInGUID,
                             const QString &PlugInName, const QString &GUIPath, const QString &FileName)
    : QAction(AOwner), FileName(FileName), GUIPath(GUIPath), ImageSize(ImageSize), Order(Order), PlugInName(PlugInName),
      PlugInGUID(PlugInGUID)
{
}

// ---- presenter base

TCustomPlugInGUI::TCustomPlugInGUI(QObject *AOwner)
    : QObject(AOwner), FDummyAction(new TPlugInAction(nullptr, TButtonSize::bsSmall, 0, QUuid(), {}, {}, {}))
{
}

// QPointer FPlug becomes null once the host is gone, so the presenter leaves a host's list only
// while that host lives. The dummy action was made with no Qt parent, so it is deleted here by
// hand.
TCustomPlugInGUI::~TCustomPlugInGUI()
{
    if (FPlug)
        FPlug->UnRegisterPlugInGUI(this);
    delete FDummyAction;
}

// The base only takes the action's GUIPath into FGUIPath; overrides call it first and then place
// the action by those levels.
void TCustomPlugInGUI::PresentPlugInAction(TPlugInAction *Action)
{
    SetGUIPath(Action->GUIPath);
}

// Every non-blank line is written into the same dummy action, which has an empty caption, and is
// presented like a plug-in action. Lines are only tested trimmed; the untrimmed line is what
// becomes the path.
void TCustomPlugInGUI::LoadStructureLines(const QStringList &Lines)
{
    for (const QString &line : Lines) {
        if (line.trimmed().isEmpty())
            continue;
        FDummyAction->GUIPath = line;
        PresentPlugInAction(FDummyAction);
    }
}

// For "Reports\Sales\" the trailing backslash goes and the levels are ["Reports", "Sales"]. "A\\B"
// keeps an empty middle level, and a lone "\" becomes empty and so gives no levels at all.
void TCustomPlugInGUI::SetGUIPath(const QString &Path)
{
    QString path = Path;
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // An empty path has no level at all (split would give one empty level).
    FGUIPath = path.isEmpty() ? QStringList() : path.split(QLatin1Char('\\'));
}

// The base only stores the host and does not register with it, so Load and LoadStructure present
// nothing to it until RegisterPlugInGUI is called.
void TCustomPlugInGUI::SetPlug(TPlug *Value)
{
    FPlug = Value;
}

// ---- host

TPlug::TPlug(QObject *AOwner) : QObject(AOwner), FHoldGroup(new QActionGroup(this))
{
    // None lets any number of checkable actions be checked at once; here the group serves to
    // switch all plug-in actions off together.
    FHoldGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    // However a package comes to be unloaded, what was taken from it goes
    // first.
    if (PluginManager) {
        // Clearing FPlugInClass makes the reuse test in PlugInActionExecute fail, so the next run
        // loads the package again instead of calling into the unloaded one.
        PluginManager->AddBeforeUnload(this, [this] {
            emit releasePlugIn();
            FPlugInClass = nullptr;
            // Script functions the package registered and did not take
            // back would call into code that is about to go.
            ScriptFunctionRegistry::unregisterModulesOf(PluginManager->PackageAddress());
        });
    }
}

TPlug::~TPlug() = default;

// Points the manager's four image slots at this host's lists, so images added in
// CreatePlugInAction land in lists the host owns. A null manager leaves the lists as they are and
// makes Load create no actions.
void TPlug::SetActionManager(TActionManager *Value)
{
    FActionManager = Value;
    if (Value) {
        Value->Images = &il16;
        Value->DisabledImages = &il16_d;
        Value->LargeImages = &il32;
        Value->LargeDisabledImages = &il32_d;
    }
}

// Null and duplicate presenters are ignored, so a presenter is shown each action once.
void TPlug::RegisterPlugInGUI(TCustomPlugInGUI *APlugInGUI)
{
    if (APlugInGUI && !FPlugInGUIList.contains(APlugInGUI))
        FPlugInGUIList.append(APlugInGUI);
}

// removeAll makes removing a presenter that is not listed a no-op.
void TPlug::UnRegisterPlugInGUI(TCustomPlugInGUI *APlugInGUI)
{
    FPlugInGUIList.removeAll(APlugInGUI);
}

// Presenters destroyed while not registered with a live host stay in the list as null QPointers,
// hence the test here and in Load.
void TPlug::LoadStructure(const QStringList &Struct)
{
    for (const auto &gui : std::as_const(FPlugInGUIList)) {
        if (gui)
            gui->LoadStructureLines(Struct);
    }
}

// Hidden and system files are listed as well, but any name starting with a dot is then skipped;
// every other file goes through Load with the same Kind filter.
void TPlug::LoadFromFolder(const QString &Path, const QString &Extension, const QString &Kind)
{
    // Sorted by name without regard to case, so every machine loads the
    // packages in the same order.
    QDir dir(Path);
    const QStringList names = dir.entryList({QStringLiteral("*.") + Extension},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            Load(dir.filePath(name), Kind);
    }
}

// Listeners are told to let go before the instance is deleted, and then the instance and its class
// are cleared. With no instance it returns at once and leaves FPlugInClass as it is.
void TPlug::ReleaseCurrent()
{
    if (!FPlugIn)
        return;
    emit releasePlugIn();
    delete FPlugIn.data();
    FPlugIn = nullptr;
    FPlugInClass = nullptr;
}

void TPlug::Load(const QString &FileName, const QString &Kind)
{
    // A file already accepted, compared without case, is not loaded again. Count and
    // GetPlugInsFileName read this same list.
    const bool listed = std::any_of(FPlugInsFileName.cbegin(), FPlugInsFileName.cend(),
                                    [&](const QString &f) { return f.compare(FileName, Qt::CaseInsensitive) == 0; });
    if (listed)
        return;
    // Loading another package unloads the current one and its instance.
    if (FPlugIn && PluginManager->FileName() != FileName)
        ReleaseCurrent();
    // A package that cannot be loaded is skipped, and nothing is recorded.
    if (!PluginManager->LoadAPlugIn(FileName))
        return;
    TCustomPlugInClass cls = PluginManager->PlugInClass();
    try {
        bool allow = true;
        if (BeforeConnect)
            BeforeConnect(cls, allow);
        // An empty Kind accepts every kind. The GUID test passes when the package's GUID equals
        // the host's or either GUID is null. With host GUID X, a package with a null GUID passes
        // and one with GUID Y fails.
        const bool kindMatches = Kind.isEmpty() || cls->Kind().compare(Kind, Qt::CaseInsensitive) == 0;
        const QUuid plugGuid = cls->PlugGUID();
        const bool guidMatches = plugGuid == GUID || plugGuid.isNull() || GUID.isNull();
        // A refusal by BeforeConnect or by either filter unloads the package before returning, so
        // the package is never listed.
        if (!allow || !kindMatches || !guidMatches) {
            PluginManager->UnLoad();
            return;
        }
    } catch (const Error &e) {
        // A package whose description cannot be read is skipped like one that
        // cannot be loaded.
        qWarning().noquote() << FileName << e.message();
        PluginManager->UnLoad();
        return;
    }
    // Only accepted packages reach here. The name recorded is the manager's file name, not the
    // argument.
    FPlugInsFileName.append(PluginManager->FileName());
    // Without an action manager the plug-in is still listed and AfterConnect still runs, but it
    // gets no action and no presenter sees it.
    if (FActionManager) {
        TPlugInAction *action = CreatePlugInAction(cls);
        bool allow = true;
        if (BeforeAddToGUI)
            BeforeAddToGUI(action, allow);
        // A refusal here only keeps the presenters from seeing the action. The action already
        // exists, belongs to the hold group and has been added to the manager.
        if (allow) {
            for (const auto &gui : std::as_const(FPlugInGUIList)) {
                if (gui)
                    gui->PresentPlugInAction(action);
            }
        }
    }
    if (AfterConnect)
        AfterConnect(cls);
}

TPlugInAction *TPlug::CreatePlugInAction(TCustomPlugInClass ClassPlugIn)
{
    // Parented to the action manager's parent, so the action is deleted with that object and not
    // with this host.
    auto *action = new TPlugInAction(FActionManager ? FActionManager->parent() : nullptr, ClassPlugIn->ImageSize(),
                                     ClassPlugIn->Order(), ClassPlugIn->GUID(), ClassPlugIn->PlugInName(),
                                     ClassPlugIn->GUIPath(), ClassPlugIn->PlugInFileName());
    // Joining the hold group makes Hold switch this action off with the rest.
    FHoldGroup->addAction(action);
    if (FActionManager)
        FActionManager->AddAction(action);
    // Nothing may leave a Qt slot: whatever a run raises is shown here, as
    // the plain message the host shows for a failed run.
    connect(action, &QAction::triggered, this, [this, action] {
        try {
            PlugInActionExecute(action);
        } catch (...) {
            Prompter().ShowMessage(CurrentExceptionText());
        }
    });

    const QString caption = ClassPlugIn->Caption();
    // CaptionMaxLen -1 shows the whole caption. Above 4, a longer caption is cut to
    // CaptionMaxLen-4 characters plus the four-character " ...": with 20 and a 30-character
    // caption, 16 characters and the suffix give 20. Any other value sets no text, so the ribbon
    // presenter does not place the action.
    if (CaptionMaxLen == -1)
        action->setText(caption);
    else if (CaptionMaxLen > 4)
        action->setText(caption.size() > CaptionMaxLen ? caption.left(CaptionMaxLen - 4) + QStringLiteral(" ...")
                                                       : caption);
    // The tips always carry the full caption. The ribbon menu leaf takes the tool tip as its text.
    action->setToolTip(caption);
    action->setStatusTip(caption);

    // The images, copied out of the package into the host's lists.
    QIcon icon;
    // For each image slot the manager has set, the package fills an image through the given
    // getter. The image is added masked to that list, and the list's copy becomes a pixmap of the
    // icon in the given mode. A null slot adds nothing.
    const auto add = [&](TImageList *list, void (TCustomPlugInClassInfo::*get)(QImage &) const, QIcon::Mode mode) {
        if (!list)
            return;
        QImage image;
        (ClassPlugIn->*get)(image);
        icon.addPixmap(list->Image(list->AddMasked(image)), mode);
    };
    if (FActionManager) {
        add(FActionManager->Images, &TCustomPlugInClassInfo::GetImage, QIcon::Normal);
        add(FActionManager->DisabledImages, &TCustomPlugInClassInfo::GetDisabledImage, QIcon::Disabled);
        add(FActionManager->LargeImages, &TCustomPlugInClassInfo::GetLargeImage, QIcon::Normal);
        add(FActionManager->LargeDisabledImages, &TCustomPlugInClassInfo::GetDisabledLargeImage, QIcon::Disabled);
    }
    // With no action manager the icon has no pixmaps.
    action->setIcon(icon);
    return action;
}

// The hold switches the group off; each action keeps the state it is given
// meanwhile and takes it again when the group is switched on.
void TPlug::Hold()
{
    // Only the first of nested holds switches the group off. After two Holds, one EndHold leaves
    // it off and the second turns it back on.
    if (FHolds++ == 0)
        FHoldGroup->setEnabled(false);
}

void TPlug::EndHold()
{
    // An EndHold with no hold is ignored, so the counter never goes below zero.
    if (FHolds == 0 || --FHolds > 0)
        return;
    FHoldGroup->setEnabled(true);
}

void TPlug::PlugInActionExecute(TPlugInAction *Action)
{
    // A run already in progress, a hold or a null action is ignored without a message. The flag is
    // raised only after this check passes.
    if (FIsRunning || Held() || !Action)
        return;
    const RunningFlag running(FIsRunning);
    // Taken once: the same name drives BeforeChange, the reuse test and the load.
    const QString fileName = Action->FileName;

    bool allow = true;
    // BeforeChange sees the current instance, possibly null, and can cancel before anything is
    // released.
    if (BeforeChange)
        BeforeChange(FPlugIn, fileName, allow);
    if (!allow)
        return;

    // The live instance is reused only while its class still names this file, compared without
    // case. Otherwise the old instance is released before the new package loads.
    const bool reuse =
        FPlugIn && FPlugInClass && FPlugInClass->PlugInFileName().compare(fileName, Qt::CaseInsensitive) == 0;
    if (!reuse) {
        try {
            ReleaseCurrent();
            QString error;
            // A load failure becomes an Error carrying the manager's reason, which the catch below
            // shows under the load-error heading.
            if (!PluginManager->LoadAPlugIn(fileName, error))
                throw Error(error);
            TCustomPlugInClass cls = PluginManager->PlugInClass();
            // The package now at that path must be the one the action was made for, with the same
            // name and GUID. Otherwise it is unloaded and nothing runs, and the earlier instance
            // has already been released.
            if (cls->PlugInName() != Action->PlugInName || cls->GUID() != Action->PlugInGUID) {
                PluginManager->UnLoad();
                Prompter().ShowMessage(kLoadError + QStringLiteral("\r\n") + kMismatch);
                return;
            }
            // A new instance is given its action and starts with empty FParams. A reused instance
            // keeps the parameters of its earlier runs.
            FPlugIn = cls->Create();
            FPlugInClass = cls;
            FPlugIn->SetAction(Action);
            FParams.Clear();
        } catch (const Error &e) {
            Prompter().ShowMessage(kLoadError + QStringLiteral("\r\n") + e.message());
            return;
        }
    }
    if (OnStartActionExec)
        OnStartActionExec(FPlugIn, FParams);
    // Exec is outside the try, so its failure leaves this method and is shown by the slot in
    // CreatePlugInAction, while RunningFlag still clears.
    FPlugInClass->Exec(FPlugIn, FParams);
    // Runs only when Exec returned and FPlugIn, a QPointer, still refers to an instance.
    if (OnFinishActionExec && FPlugIn)
        OnFinishActionExec(FPlugIn, FParams);
}

} // namespace harkel
