// The generic editable grid with a scripted owner: what it raises when rows
// are left, saved, deleted and filtered, Enter stepping, the editors, and a
// snapshot held while rows go away.

#include "TypeText.h"
#include "admin/GridListFrameU.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;
using harkel::test::TypeText;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Lets the grid's queued work (Enter, opening the editor) run.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Records what the grid raises, as "insert <id>|<fields>", "update …",
// "delete <id>" and "row <index> <id>" (fields with "|" between lines), and
// answers as scripted: a saved row gets the next ID and a version.
class Owner {
public:
    void Attach(TGridListFrame &Frame)
    {
        const auto save = [this](const char *what, bool &allowed) {
            return [this, what, &allowed](QObject *, QString &ID, QString &Fields, bool &Allow) {
                events << QStringLiteral("%1 %2|%3")
                              .arg(QLatin1String(what), ID, QString(Fields).replace(kCRLF, QStringLiteral("|")));
                if (during)
                    during();
                Allow = allowed;
                if (Allow) {
                    if (ID.isEmpty())
                        ID = QString::number(++lastID);
                    Fields = QStringLiteral("version=v") + QString::number(++versions);
                }
            };
        };
        Frame.SetOnInsertARow(save("insert", allowInsert));
        Frame.SetOnUpdateARow(save("update", allowUpdate));
        Frame.SetOnDeleteARow([this](QObject *, QString &ID, QString &, bool &Allow) {
            events << QStringLiteral("delete ") + ID;
            Allow = allowDelete;
        });
        Frame.SetOnSelectedRowChange([this](QObject *, int Row, const QString &ID, const QString &) {
            events << QStringLiteral("row %1 %2").arg(Row).arg(ID).trimmed();
        });
    }

    QStringList events;
    bool allowInsert = true;
    bool allowUpdate = true;
    bool allowDelete = true;
    int lastID = 100;
    int versions = 0;
    std::function<void()> during; // runs inside the save handlers
};

// The test grid's columns.
enum Column { cRel = 1, cMask, cType, cName, cVersion };

// A window with the grid and a line edit to leave it for. Columns as the
// code relations have them: a read-only key that does not count, a mask, a
// type from a list that does not count, a name, and a hidden version.
class Grid {
public:
    Grid()
    {
        auto *layout = new QVBoxLayout(&window);
        frame = new TGridListFrame(&window);
        other = new QLineEdit(&window);
        layout->addWidget(frame);
        layout->addWidget(other);
        frame->AddColDef(QStringLiteral("رابطه"), QStringLiteral("RelID"), QString(), 65, true, GridEditor::edNormal,
                         true, false, false, TAlignment::taRightJustify);
        frame->AddColDef(QStringLiteral("الگو"), QStringLiteral("Mask"), QString(), 65, false, GridEditor::edValidChars,
                         false, false, false, TAlignment::taCenter);
        frame->AddColDef(QStringLiteral("نوع"), QStringLiteral("Type"), QString(), 65, false, GridEditor::edComboList,
                         true, false, false, TAlignment::taRightJustify);
        frame->AddColDef(QStringLiteral("نام"), QStringLiteral("Name"), QString(), 65, false, GridEditor::edNormal,
                         false, false, false, TAlignment::taLeftJustify);
        frame->AddColDef(QString(), QStringLiteral("version"), QString(), 0, false, GridEditor::edNormal, false, false,
                         true, TAlignment::taLeftJustify);
        frame->SetValidChars(QStringLiteral("0123456789_%"));
        frame->SetComboItems({QStringLiteral("1"), QStringLiteral("2")});
        owner.Attach(*frame);
        window.resize(500, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Two stored rows, the first current; nothing recorded yet.
    void loadTwo()
    {
        load("7", "12%", "نخست");
        load("8", "3_", "دوم");
        owner.events.clear();
    }

    // Two stored rows and a new third one, typed into, that the owner will
    // refuse to save; nothing recorded yet.
    void newRowTheServerRefuses()
    {
        loadTwo();
        frame->AppendARow();
        type(2, cName, QStringLiteral("تازه"));
        owner.allowInsert = false;
        owner.events.clear();
    }

    TGridListModel &model() const { return *frame->Model(); }
    QString cell(int row, int column) const { return model().Cell(row, column); }
    // What the user typed into the cell, as its editor writes it.
    void type(int row, int column, const QString &text)
    {
        model().setData(model().index(row, column), text, Qt::EditRole);
    }
    // The user moves to the cell (click, keys).
    void go(int row, int column) { frame->Grid()->setCurrentIndex(model().index(row, column)); }
    void load(const char *id, const char *mask, const char *name)
    {
        frame->LoadARow(QString::fromUtf8(id), QStringLiteral("RelID=R\r\nmask=%1\r\nName=%2\r\nversion=v0\r\nother=x")
                                                   .arg(QString::fromUtf8(mask), QString::fromUtf8(name)));
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < model().rowCount(); ++row)
            if (frame->IsRowShown(row))
                names << cell(row, cName);
        return names;
    }

    QWidget window;
    TGridListFrame *frame;
    QLineEdit *other;
    Owner owner;
};

TEST(GridListFrameTest, RowsFromTheServerAreReadByNameAndRaiseNothing)
{
    Grid g;
    g.load("7", "12%", "نخست");
    g.load("8", "3_", "دوم");
    EXPECT_EQ(g.model().rowCount(), 2);
    EXPECT_EQ(g.cell(0, cMask), QStringLiteral("12%"));
    EXPECT_EQ(g.cell(1, cVersion), QStringLiteral("v0"));
    EXPECT_EQ(g.cell(1, 0), QStringLiteral("8"));
    EXPECT_EQ(g.model().RowFields(0), QStringLiteral("RelID=R\r\nMask=12%\r\nType=\r\nName=نخست\r\nversion=v0"));
    // The first went into the empty row the grid starts with, the current one.
    EXPECT_EQ(g.owner.events, QStringList{QStringLiteral("row 0 7")});
    EXPECT_EQ(g.frame->GetCurrentID(), QStringLiteral("7"));

    // A last row the user typed into is no empty row: it stays as typed.
    g.go(1, cName);
    g.frame->AppendARow();
    g.type(2, cName, QStringLiteral("تازه"));
    g.load("9", "4", "سوم");
    ASSERT_EQ(g.model().rowCount(), 4);
    EXPECT_EQ(g.cell(2, cName), QStringLiteral("تازه"));
    EXPECT_EQ(g.cell(3, 0), QStringLiteral("9"));
}

TEST(GridListFrameTest, TheEdgesOfSavingDeletingEnterFilterAndUndo)
{
    struct Case {
        const char *what;
        std::function<void(Grid &)> act;
        std::vector<const char *> events; // raised by the act
        std::function<void(Grid &)> check;
    };
    const auto none = [](Grid &) {};
    const Case cases[] = {
        {"a row with only don't-care cells is empty",
         [](Grid &t) {
             t.frame->AppendARow();
             t.type(2, cType, QStringLiteral("2"));
             t.go(0, cName);
             EXPECT_TRUE(t.frame->Flush());
         },
         {"row 2", "row 0 7"},
         none},
        {"a blank ID inserts",
         [](Grid &t) {
             t.frame->AppendARow();
             t.type(2, cName, QStringLiteral("تازه"));
             t.go(1, cName);
         },
         {"row 2", "insert |RelID=|Mask=|Type=|Name=تازه|version=", "row 1 8"},
         [](Grid &t) {
             // The server's ID and version arrive in the row.
             EXPECT_EQ(t.cell(2, 0), QStringLiteral("101"));
             EXPECT_EQ(t.cell(2, cVersion), QStringLiteral("v1"));
         }},
        {"an ID updates",
         [](Grid &t) {
             t.type(0, cMask, QStringLiteral("5%"));
             t.go(1, cMask);
         },
         {"update 7|RelID=R|Mask=5%|Type=|Name=نخست|version=v0", "row 1 8"},
         none},
        {"an unchanged row raises neither",
         [](Grid &t) {
             t.type(0, cMask, QStringLiteral("5%"));
             t.type(0, cMask, QStringLiteral("12%"));
             t.go(1, cMask);
             EXPECT_TRUE(t.frame->Flush());
         },
         {"row 1 8"},
         none},
        {"Enter on the last step cell of a full last row saves it and opens a row",
         [](Grid &t) {
             t.go(1, cName);
             t.type(1, cName, QStringLiteral("دگر"));
             t.frame->sgListAutoAdvance(1, cName);
         },
         {"row 1 8", "update 8|RelID=R|Mask=3_|Type=|Name=دگر|version=v0", "row 2"},
         [](Grid &t) {
             EXPECT_EQ(t.model().rowCount(), 3);
             EXPECT_EQ(t.frame->CurrentRow(), 2);
             EXPECT_EQ(t.frame->CurrentCol(), int(cMask));
         }},
        {"Enter on the last step cell of an empty last row stays in the row",
         [](Grid &t) {
             t.frame->AppendARow();
             t.frame->sgListAutoAdvance(2, cName);
         },
         {"row 2"},
         [](Grid &t) {
             EXPECT_EQ(t.model().rowCount(), 3);
             EXPECT_EQ(t.frame->CurrentRow(), 2);
             EXPECT_EQ(t.frame->CurrentCol(), int(cMask));
         }},
        {"Enter steps over read-only, list-less and hidden columns",
         [](Grid &t) { t.frame->sgListAutoAdvance(0, cMask); },
         {},
         [](Grid &t) {
             EXPECT_EQ(t.frame->CurrentRow(), 0);
             EXPECT_EQ(t.frame->CurrentCol(), int(cType));
         }},
        {"deleting the only row shown clears it",
         [](Grid &t) {
             t.frame->DeleteCurrentRow();
             t.go(0, cName);
             t.frame->DeleteCurrentRow();
         },
         {"delete 7", "row 0 8", "delete 8", "row 0"},
         [](Grid &t) {
             ASSERT_EQ(t.model().rowCount(), 1);
             EXPECT_TRUE(t.model().IsRowEmpty(0));
             EXPECT_EQ(t.model().Cells(0), QStringList(6));
         }},
        {"a refused delete keeps the row",
         [](Grid &t) {
             t.owner.allowDelete = false;
             t.frame->DeleteCurrentRow();
         },
         {"delete 7"},
         [](Grid &t) { EXPECT_EQ(t.model().rowCount(), 2); }},
        {"undo brings back the cells as last saved",
         [](Grid &t) {
             t.type(0, cName, QStringLiteral("یک"));
             EXPECT_TRUE(t.frame->Flush());
             t.type(0, cName, QStringLiteral("دو"));
             t.type(0, cMask, QStringLiteral("9"));
             EXPECT_TRUE(t.frame->IsRowChanged());
             t.frame->UndoRow();
         },
         {"update 7|RelID=R|Mask=12%|Type=|Name=یک|version=v0"},
         [](Grid &t) {
             EXPECT_EQ(t.cell(0, cName), QStringLiteral("یک"));
             EXPECT_EQ(t.cell(0, cMask), QStringLiteral("12%"));
             EXPECT_EQ(t.cell(0, cVersion), QStringLiteral("v1"));
             EXPECT_FALSE(t.frame->IsRowChanged());
         }},
        {"an empty filter value shows no row and nothing can be edited",
         [](Grid &t) { t.frame->SetFilterFieldName(QStringLiteral("relid")); },
         {"row 2"},
         [](Grid &t) {
             EXPECT_EQ(t.shownNames(), QStringList{QString()});
             for (int row = 0; row < t.model().rowCount(); ++row)
                 for (int column = 0; column < t.model().columnCount(); ++column)
                     EXPECT_FALSE(t.frame->sgListCanEditCell(row, column)) << row << ", " << column;
         }},
        {"a filter value shows its rows and is the new rows' default",
         [](Grid &t) {
             t.frame->SetFilterFieldName(QStringLiteral("RelID"));
             t.frame->SetFilter(QStringLiteral("R"));
             t.frame->AppendARow();
             t.frame->SetFilter(QStringLiteral("S"));
             t.frame->AppendARow();
         },
         {"row 2", "row 0 7", "row 2", "row 2"},
         [](Grid &t) {
             // The empty row of "R" is not kept once it is filtered away.
             EXPECT_EQ(t.model().rowCount(), 3);
             EXPECT_EQ(t.shownNames(), QStringList{QString()});
             EXPECT_EQ(t.cell(2, cRel), QStringLiteral("S"));
             EXPECT_TRUE(t.frame->sgListCanEditCell(2, cMask));
             EXPECT_FALSE(t.frame->sgListCanEditCell(2, cRel));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Grid t;
        t.loadTwo();
        c.act(t);
        QStringList expected;
        for (const char *e : c.events)
            expected << QString::fromUtf8(e);
        EXPECT_EQ(t.owner.events, expected);
        if (c.check)
            c.check(t);
    }
}

TEST(GridListFrameTest, ARefusedSaveKeepsTheUserOnTheRow)
{
    Grid g;
    g.newRowTheServerRefuses();

    g.go(0, cName);                                       // another row
    g.frame->AppendARow();                                // a new row
    g.frame->SetFilterFieldName(QStringLiteral("RelID")); // a filter
    EXPECT_FALSE(g.frame->Flush());
    g.other->setFocus(); // leaving the grid
    QCoreApplication::processEvents();

    const QString insert = QStringLiteral("insert |RelID=|Mask=|Type=|Name=تازه|version=");
    EXPECT_EQ(g.owner.events, QStringList(5, insert));
    EXPECT_EQ(g.frame->CurrentRow(), 2);
    EXPECT_EQ(g.model().rowCount(), 3);
    EXPECT_EQ(g.shownNames().size(), 3);
    EXPECT_EQ(g.cell(2, cName), QStringLiteral("تازه"));
    EXPECT_TRUE(g.frame->Grid()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == g.frame->Grid());
}

TEST(GridListFrameTest, TheSnapshotFollowsItsRowAndGoesWithIt)
{
    // The row whose snapshot is held is removed by the owner while it is
    // being saved, filtered away, or deleted: nothing is compared with or
    // restored into a row that is gone, and the snapshot is the current row's.
    struct Case {
        const char *what;
        std::function<void(Grid &)> act;
        QStringList names; // the rows shown afterwards
    };
    const Case cases[] = {
        {"removed while it is saved",
         [](Grid &g) {
             g.owner.allowUpdate = false;
             g.owner.during = [&g] {
                 const TOnGetAllowNotify deleting = g.frame->OnDeleteARow();
                 g.frame->SetOnDeleteARow({});
                 g.frame->DeleteCurrentRow();
                 g.frame->SetOnDeleteARow(deleting);
             };
             g.type(0, cName, QStringLiteral("یکم"));
             EXPECT_FALSE(g.frame->Flush());
         },
         {QStringLiteral("دوم")}},
        {"filtered away",
         [](Grid &g) {
             g.frame->SetFilterFieldName(QStringLiteral("RelID"));
             g.frame->SetFilter(QStringLiteral("R"));
             g.go(1, cName);
             g.frame->SetFilter(QStringLiteral("S"));
         },
         {QString()}},
        {"deleted",
         [](Grid &g) {
             g.go(1, cName);
             g.frame->DeleteCurrentRow();
         },
         {QStringLiteral("نخست")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Grid g;
        g.loadTwo();
        c.act(g);
        EXPECT_EQ(g.shownNames(), c.names);
        const int row = g.frame->CurrentRow();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(g.frame->IsRowShown(row));
        EXPECT_EQ(g.frame->SnapShotRow(), row);
        EXPECT_FALSE(g.frame->IsRowChanged());
        // Undo and saving work on the row now current.
        g.type(row, cMask, QStringLiteral("44"));
        EXPECT_TRUE(g.frame->IsRowChanged());
        g.frame->UndoRow();
        EXPECT_FALSE(g.frame->IsRowChanged());
        g.owner.during = nullptr;
        g.owner.allowUpdate = g.owner.allowInsert = true;
        g.type(row, cMask, QStringLiteral("45"));
        EXPECT_TRUE(g.frame->Flush());
        EXPECT_FALSE(g.frame->IsRowChanged());
    }
}

TEST(GridListFrameTest, EnterStopsAfterOneRoundWithoutAColumnToStopAt)
{
    TGridListFrame frame;
    frame.AddColDef(QStringLiteral("الف"), QStringLiteral("A"), QString(), 50, true, GridEditor::edNormal, false, false,
                    false, TAlignment::taLeftJustify);
    frame.AddColDef(QStringLiteral("ب"), QStringLiteral("B"), QString(), 0, false, GridEditor::edNormal, false, false,
                    false, TAlignment::taLeftJustify);
    frame.LoadARow(QStringLiteral("1"), QStringLiteral("A=x"));
    for (const bool reverse : {false, true}) {
        frame.SetAdvancedAutoReverse(reverse);
        frame.sgListAutoAdvance(0, 1);
        EXPECT_EQ(frame.CurrentRow(), 0);
        EXPECT_EQ(frame.Model()->rowCount(), 1);
    }
}

TEST(GridListFrameTest, ASaveStartedByLeavingTheGridDoesNotStartAgainWhileTheOwnerAsks)
{
    Grid g;
    g.newRowTheServerRefuses();
    // The owner's message box takes the focus and gives it back to the
    // control the user went to.
    g.owner.during = [&g] {
        g.frame->Grid()->setFocus();
        g.other->setFocus();
    };
    g.other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(g.owner.events.size(), 1) << g.owner.events.join(QLatin1Char('/')).toStdString();
    // The refusal brings the user back to the grid.
    EXPECT_TRUE(QApplication::focusWidget() == g.frame->Grid() ||
                g.frame->Grid()->isAncestorOf(QApplication::focusWidget()));
}

TEST(GridListFrameTest, WhatIsTypedInTheOpenEditorCounts)
{
    Grid g;
    g.loadTwo();
    g.frame->AppendARow();
    Settle();
    // Editing starts in the first cell that can be typed in.
    auto *mask = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(g.frame->CurrentCol(), int(cMask));
    // The mask takes only its characters; Persian digits become Latin.
    TypeText(mask, QStringLiteral("۱a٢_%b"));
    EXPECT_EQ(mask->text(), QStringLiteral("12_%"));
    EXPECT_TRUE(g.model().IsRowEmpty(2)); // not written yet

    // Enter writes it and steps to the type, whose choice is the cell's at once.
    QTest::keyClick(mask, Qt::Key_Return);
    Settle();
    EXPECT_EQ(g.cell(2, cMask), QStringLiteral("12_%"));
    EXPECT_EQ(g.frame->CurrentCol(), int(cType));
    auto *type = qobject_cast<QComboBox *>(QApplication::focusWidget());
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_EQ(g.cell(2, cType), QStringLiteral("2"));

    // Undo brings the row back as it started, the open list too.
    g.frame->UndoRow();
    EXPECT_EQ(g.cell(2, cMask), QString());
    EXPECT_EQ(g.cell(2, cType), QString());
    EXPECT_EQ(type->currentText(), QString());
    type->setCurrentIndex(0);
    emit type->activated(0);

    QTest::keyClick(type, Qt::Key_Return);
    Settle();
    auto *name = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(g.frame->CurrentCol(), int(cName));
    TypeText(name, QStringLiteral("نو"));
    EXPECT_TRUE(g.frame->Flush());
    EXPECT_EQ(g.owner.events.back(), QStringLiteral("insert |RelID=|Mask=|Type=1|Name=نو|version="));
}

} // namespace
