#pragma once

// The host side of the plug-in system: TPlug scans a folder for plug-in
// packages, keeps those it accepts, makes one action per plug-in and runs
// the plug-in when its action is triggered. Presenters (TCustomPlugInGUI)
// put the actions into the user interface.

#include "OrvelPlugCore.h"
#include "ribbon/ActionManager.h"
#include "ribbon/Ribbon.h"

#include "variant/VariantDictionary.h"

#include <QAction>
#include <QActionGroup>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace harkel {

class TPlug;

// The action of one plug-in: its identity and where it goes.
class TPlugInAction : public QAction {
    Q_OBJECT
public:
    TPlugInAction(QObject *AOwner, TButtonSize ImageSize, double Order, const QUuid &PlugInGUID,
                  const QString &PlugInName, const QString &GUIPath, const QString &FileName);

    QString FileName;
    QString GUIPath;
    TButtonSize ImageSize;
    double Order;
    QString PlugInName;
    QUuid PlugInGUID;
};

// A presenter of plug-in actions. The base splits the action's GUI path.
class TCustomPlugInGUI : public QObject {
    Q_OBJECT
public:
    explicit TCustomPlugInGUI(QObject *AOwner = nullptr);
    ~TCustomPlugInGUI() override;

    virtual void PresentPlugInAction(TPlugInAction *Action);
    // Presents a dummy action for every line that is not blank, so tabs,
    // groups and menus exist before any plug-in arrives.
    virtual void LoadStructureLines(const QStringList &Lines);
    // Removes one trailing "\" and splits the path at every "\"; no
    // trimming, and empty levels stay.
    virtual void SetGUIPath(const QString &Path);
    virtual void SetPlug(TPlug *Value);

    TPlug *Plug() const { return FPlug; }
    const QStringList &GUIPath() const { return FGUIPath; }

protected:
    QPointer<TPlug> FPlug;
    TPlugInAction *FDummyAction;
    QStringList FGUIPath;
};

class TPlug : public QObject {
    Q_OBJECT
public:
    explicit TPlug(QObject *AOwner = nullptr);
    ~TPlug() override;

    // Where plug-in actions go; the host's four image lists become its images.
    TActionManager *ActionManager() const { return FActionManager; }
    void SetActionManager(TActionManager *Value);

    void LoadFromFolder(const QString &Path, const QString &Extension, const QString &Kind);
    void Load(const QString &FileName, const QString &Kind);
    TPlugInAction *CreatePlugInAction(TCustomPlugInClass ClassPlugIn);
    // Runs the action's plug-in. A failure of the plug-in's Exec is thrown
    // on (as harkel::Error); the host is ready for the next run either way.
    void PlugInActionExecute(TPlugInAction *Action);
    void LoadStructure(const QStringList &Struct);
    void RegisterPlugInGUI(TCustomPlugInGUI *APlugInGUI);
    void UnRegisterPlugInGUI(TCustomPlugInGUI *APlugInGUI);

    int Count() const { return int(FPlugInsFileName.size()); }
    QString GetPlugInsFileName(int Index) const { return FPlugInsFileName.value(Index); }
    TImageList *GetImages() { return &il16; }
    // The action bar of a ribbon group: the group itself holds the buttons.
    // None without an action manager.
    TRibbonGroup *GetActionBar(TRibbonGroup *AnActionBar) const { return FActionManager ? AnActionBar : nullptr; }
    bool IsRunning() const { return FIsRunning; }
    // Held, the host runs no plug-in and every plug-in action is off, so
    // its instance and package stay: something reads what the plug-in
    // handed over and lets events run meanwhile (an export of its report).
    // Holds nest; once the last ends, each action is as it would be had
    // there been no hold: one turned off meanwhile stays off.
    void Hold();
    void EndHold();
    bool Held() const { return FHolds > 0; }
    TCustomPlugIn *PlugIn() const { return FPlugIn; }
    TVariantDictionary &Params() { return FParams; }

    int CaptionMaxLen = -1;
    // The host's own GUID for the plug-in GUID filter; empty accepts all.
    QUuid GUID;

    std::function<void(TCustomPlugInClass ClassPlugIn)> AfterConnect;
    std::function<void(TCustomPlugInClass ClassPlugIn, bool &Allow)> BeforeConnect;
    std::function<void(TPlugInAction *PlugInAction, bool &Allow)> BeforeAddToGUI;
    std::function<void(TCustomPlugIn *OldPlugIn, const QString &NewFileName, bool &Allow)> BeforeChange;
    std::function<void(TCustomPlugIn *PlugIn, TVariantDictionary &Params)> OnStartActionExec;
    std::function<void(TCustomPlugIn *PlugIn, TVariantDictionary &Params)> OnFinishActionExec;

signals:
    // Sent before the host frees its plug-in instance and before any package
    // is unloaded, by the host or by anyone else: whoever holds something
    // taken from the plug-in (a report, a dataset, a form) must let go of it
    // now.
    void releasePlugIn();

private:
    void ReleaseCurrent();

    QPointer<TActionManager> FActionManager;
    TVariantDictionary FParams;
    QPointer<TCustomPlugIn> FPlugIn;
    TCustomPlugInClass FPlugInClass = nullptr; // the class of FPlugIn, valid while it lives
    QList<QPointer<TCustomPlugInGUI>> FPlugInGUIList;
    QStringList FPlugInsFileName;
    TImageList il16{16};
    TImageList il16_d{16};
    TImageList il32{32};
    TImageList il32_d{32};
    bool FIsRunning = false;
    int FHolds = 0;
    // Every plug-in action of the host; a hold switches the group off.
    QActionGroup *FHoldGroup;
};

} // namespace harkel
