// SPDX-License-Identifier: Apache-2.0
// What the clerk does on the shown window, by keys and mouse: corrections typed in the
// novelty grid, the association commands from wherever the focus is, a novelty left
// half-written, a concept typed by its code, and the way Tab and Alt move the focus.

#include "tests/capture/capture_fixture.h"

#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"
#include "module/framework/radio_group.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>

using namespace orvane;

namespace orvane::test {
namespace {

const QString kAboveMaximum = QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto");

// Who has the focus, as a name a failure can show.
std::string focusName()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return "(none)";
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return (radio->parentWidget()->objectName() + QLatin1Char(':') + radio->text()).toStdString();
    if (qobject_cast<QTabBar*>(w))
        return w->parentWidget()->objectName().toStdString();
    if (!w->objectName().isEmpty())
        return w->objectName().toStdString();
    // A grid's cell editor.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<TOrvaneDBgrid*>(p))
            return p->objectName().toStdString() + ":editor";
    return w->metaObject()->className();
}

// The Alt letters of one scope that more than one control claims, as "E: a, b".
std::string mnemonicCollisions(const std::vector<std::pair<QString, QString>>& captions)
{
    std::map<QChar, QStringList> owners;
    for (const auto& [owner, caption] : captions) {
        for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != QLatin1Char('&'))
                continue;
            if (caption[i + 1] != QLatin1Char('&'))
                owners[caption[i + 1].toUpper()] << owner;
            ++i;
        }
    }
    QStringList out;
    for (const auto& [letter, names] : owners)
        if (names.size() > 1)
            out << QString(letter) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return out.join(QStringLiteral("; ")).toStdString();
}

// Everything of |window| that an Alt letter reaches without opening a menu; another
// window's controls (the search dialog is the form's child) are its own.
std::vector<std::pair<QString, QString>> windowCaptions(QWidget& window)
{
    std::vector<std::pair<QString, QString>> captions;
    const auto add = [&](QWidget* w, const QString& caption) {
        if (w->window() == &window)
            captions.emplace_back(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                            : w->objectName(),
                                  caption);
    };
    for (QLabel* l : window.findChildren<QLabel*>())
        add(l, l->text());
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        add(b, b->text());
    for (QGroupBox* g : window.findChildren<QGroupBox*>())
        add(g, g->title());
    for (QTabWidget* t : window.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            add(t, t->tabText(i));
    for (QMenuBar* bar : window.findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            add(bar, a->text());
    return captions;
}

class ClerkInputTest : public CaptureTest {
public:
    // The tables' steps act on the fixture through a reference to it.
    using CaptureTest::form;
    using CaptureTest::selectNovelties;

    // Logged in, the window shown and active, BONO (maximum 100, minimum 10) chosen and
    // the header filled for a payment in January 2026.
    void ready(const char* value = "50", const char* noveltyDate = "10/01/2026")
    {
        load();
        chooseConcept(10);
        form().EdtVal_tota->setText(QString::fromLatin1(value));
        form().Edtfec_pago->setText(QStringLiteral("15/01/2026"));
        form().Edtfec_real->setText(QString::fromLatin1(noveltyDate));
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        m_dialogs->clear();
    }

    static void type(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static void typeIn(QWidget* target, const char* text)
    {
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, QString::fromLatin1(text));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    void clickCell(int row, const char* field)
    {
        TOrvaneDBgrid& grid = *form().DBGrdNovedad;
        const QModelIndex index = grid.model()->index(row, IndiceColumna(grid, QLatin1String(field)));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
    }

    void includeByClick(const QStringList& contracts)
    {
        selectContracts(contracts);
        click(form().IncludeBtn);
        QApplication::processEvents();
    }

    // Only the boxes, not the modal dialogs or the progress, as "a | b".
    std::string boxes() const
    {
        QStringList out;
        for (const auto& e : m_dialogs->entries())
            if (e.kind != QLatin1String("modal") && e.kind != QLatin1String("progress"))
                out << e.text;
        return out.join(QStringLiteral(" | ")).toStdString();
    }

    std::string shown() { return noveltyContracts().join(u' ').toStdString(); }

    // Saved novelties as "contract value", those of one novelty date.
    QString savedOn(const QDate& day)
    {
        const server::DataPacket rows =
            database().query(QStringLiteral("select nro_cont, val_cuot from nm_noved where fec_real = :d order by 1"),
                             {makeDateTime(day)});
        QStringList out;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char(' ') + QString::number(rows.value(r, 1).toDouble());
        return out.join(QStringLiteral(", "));
    }
};

// A correction typed over a saved novelty's value, confirmed in each way a clerk has,
// then saved with Ctrl+S: an accepted value is in the database, a refused one nowhere.
TEST_P(ClerkInputTest, ATypedCorrectionIsSavedOrRefusedWhateverConfirmsIt)
{
    struct Path {
        const char* name;
        std::function<void(ClerkInputTest&)> confirm;
    };
    const Path paths[] = {
        {"Ctrl+Enter", [](ClerkInputTest&) { type(focused(), Qt::Key_Return, Qt::ControlModifier); }},
        {"Enter", [](ClerkInputTest&) { type(focused(), Qt::Key_Return); }},
        {"Tab", [](ClerkInputTest&) { type(focused(), Qt::Key_Tab); }},
        {"check mark", [](ClerkInputTest& t) { t.click(t.form().SpeedButton6); }},
        {"Ctrl+S", [](ClerkInputTest&) {}}, // the save below is the confirmation
    };
    int day = 1;
    for (const Path& path : paths) {
        for (const bool accepted : {true, false}) {
            SCOPED_TRACE(std::string(path.name) + (accepted ? " accepted" : " refused"));
            const QDate noveltyDay(2026, 1, day++);
            ready("50", dateToStr(noveltyDay).toLatin1().constData());
            includeByClick({QStringLiteral("C1")});
            type(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
            ASSERT_EQ(savedOn(noveltyDay).toStdString(), "C1 50");
            m_dialogs->clear();

            clickCell(0, "val_cuot");
            type(form().DBGrdNovedad, Qt::Key_F2);
            ASSERT_EQ(focusName(), "DBGrdNovedad:editor");
            typeIn(focused(), accepted ? "80" : "400");
            path.confirm(*this);
            settle();
            type(focused(), Qt::Key_S, Qt::ControlModifier);
            settle();

            EXPECT_EQ(savedOn(noveltyDay).toStdString(), accepted ? "C1 80" : "C1 50");
            EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where val_cuot = 400")), 0);
            if (accepted) {
                EXPECT_EQ(boxes(), "");
                EXPECT_EQ(form().pendingChanges(), 0);
            } else {
                // Said once when the column is left, once more when the save finds it.
                const std::string said = kAboveMaximum.toStdString();
                EXPECT_TRUE(boxes() == said || boxes() == said + " | " + said) << boxes();
                // Kept in edit with the clerk's value, as a refused column exit keeps it.
                EXPECT_EQ(dm().QryNmNoved->state(), DataSetState::Edit);
                EXPECT_EQ(dm().QryNmNoved->fieldByName(u"val_cuot").asFloat(), 400);
            }
            OvOpUnLoadDll();
        }
    }
}

// Letters typed over a value in the grid are refused in the clerk's language (the
// tests run in Spanish, as the clerks do) by the column's title, and the value stays
// as it was.
TEST_P(ClerkInputTest, LettersTypedInTheGridAreRefusedInSpanish)
{
    ready();
    includeByClick({QStringLiteral("C1")});
    clickCell(0, "val_cuot");
    type(form().DBGrdNovedad, Qt::Key_F2);
    ASSERT_EQ(focusName(), "DBGrdNovedad:editor");
    typeIn(focused(), "doce");
    type(focused(), Qt::Key_Return);
    settle();
    EXPECT_EQ(boxes(), "'doce' no es un valor válido para la columna 'Valor'");
    EXPECT_EQ(dm().QryNmNoved->fieldByName(u"val_cuot").asFloat(), 50);
}

// A novelty row is checked against its own concept, whichever concept is chosen now.
TEST_P(ClerkInputTest, ARowIsCheckedAgainstItsOwnConcept)
{
    ready();
    includeByClick({QStringLiteral("C1")});
    // AUXILIO has no maximum; the BONO row keeps BONO's.
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [this](QDialog&) {
        EXPECT_TRUE(dm().QryNmConce->locate(QStringLiteral("cod_conc"), {12}));
        return int(mrOk);
    });
    type(form().DBGrdNovedad, Qt::Key_F3);
    settle();
    ASSERT_EQ(dm().QryNmConcecod_conc->asInteger(), 12);
    // The recorded search dialog was shown and hidden; the form is active again, as
    // once a modal dialog closes.
    QApplication::setActiveWindow(&form());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    m_dialogs->clear();
    clickCell(0, "val_cuot");
    type(form().DBGrdNovedad, Qt::Key_F2);
    typeIn(focused(), "500");
    type(focused(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(boxes(), kAboveMaximum.toStdString());
    click(form().SpeedButton6);
    settle();
    EXPECT_EQ(dm().QryNmNoved->state(), DataSetState::Edit);
    type(focused(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where val_cuot = 500")), 0);
}

// Include and include all, by mouse, by shortcut typed in the value edit, and by code,
// with a value above the maximum: one message, no novelty, the focus in the edit.
TEST_P(ClerkInputTest, TheHeaderCheckDoesNotDependOnHowTheIncludeIsAsked)
{
    struct Path {
        const char* name;
        QToolButton* TFrmNmNovRL::*button;
        std::function<void(ClerkInputTest&, QToolButton*)> ask;
    };
    const auto byMouse = [](ClerkInputTest& t, QToolButton* b) { t.click(b); };
    const Path paths[] = {
        {">> click", &TFrmNmNovRL::IncAllBtn, byMouse},
        {"Ctrl+Shift+Right", &TFrmNmNovRL::IncAllBtn,
         [](ClerkInputTest&, QToolButton*) {
             type(focused(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"> click", &TFrmNmNovRL::IncludeBtn, byMouse},
        {"Ctrl+Right", &TFrmNmNovRL::IncludeBtn,
         [](ClerkInputTest&, QToolButton*) { type(focused(), Qt::Key_Right, Qt::ControlModifier); }},
        {"include all by code", &TFrmNmNovRL::IncAllBtn,
         [](ClerkInputTest& t, QToolButton*) { t.form().IncAllBtnClick(nullptr); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ready();
        selectContracts({QStringLiteral("C1"), QStringLiteral("C3")});
        click(form().EdtVal_tota);
        typeIn(form().EdtVal_tota, "150");
        ASSERT_EQ(focusName(), "EdtVal_tota");
        QToolButton* button = form().*path.button;
        path.ask(*this, button);
        settle();
        EXPECT_EQ(boxes(), kAboveMaximum.toStdString());
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(focusName(), "EdtVal_tota");
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(form().ScBFrm->hasFocus());
        // Corrected, the same request generates.
        typeIn(form().EdtVal_tota, "60");
        m_dialogs->clear();
        path.ask(*this, button);
        settle();
        EXPECT_TRUE(noveltyContracts().contains(QStringLiteral("C1"))) << shown() << " / " << boxes();
        OvOpUnLoadDll();
    }
}

// A novelty that a failed insertion left half-written is never posted, whatever
// moves the novelty grid or saves afterwards.
TEST_P(ClerkInputTest, AHalfWrittenNoveltyIsNeverPostedNorSaved)
{
    struct Path {
        const char* name;
        std::function<void(ClerkInputTest&)> act;
        const char* left; // the novelties shown afterwards
        const char* saved; // and saved by the Ctrl+S that follows
    };
    const Path paths[] = {
        {"exclude click",
         [](ClerkInputTest& t) {
             t.selectNovelties({QStringLiteral("C1")});
             t.click(t.form().ExcludeBtn);
         },
         "C3", "C3 50"},
        {"exclude shortcut",
         [](ClerkInputTest& t) {
             t.selectNovelties({QStringLiteral("C3")});
             t.form().DBGrdNovedad->setFocus(Qt::MouseFocusReason);
             type(focused(), Qt::Key_Left, Qt::ControlModifier);
         },
         "C1", "C1 50"},
        {"row click", [](ClerkInputTest& t) { t.clickCell(0, "nro_cont"); }, "C1 C3", "C1 50, C3 50"},
        {"Ctrl+S", [](ClerkInputTest&) {}, "C1 C3", "C1 50, C3 50"},
    };
    int day = 1;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const QDate noveltyDay(2026, 1, day++);
        ready("50", dateToStr(noveltyDay).toLatin1().constData());
        includeByClick({QStringLiteral("C1"), QStringLiteral("C3")});
        EXPECT_THROW(dm().InsertaNovedad(1006, 0, 50, QStringLiteral("C6"), QStringLiteral("D"), QStringLiteral("V"),
                                         10, makeDateTime(QDate(2026, 1, 15)), makeDateTime(noveltyDay),
                                         QStringLiteral("doce")),
                     Exception);
        ASSERT_EQ(dm().QryNmNoved->state(), DataSetState::Insert);
        m_dialogs->clear();
        path.act(*this);
        settle();
        type(form().DBGrdNovedad, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(shown(), path.left);
        EXPECT_EQ(savedOn(noveltyDay).toStdString(), path.saved);
        EXPECT_EQ(count(QStringLiteral("select count(*) from nm_noved where nro_cont = 'C6'")), 0);
        // C1 has the fixture's saved novelty of BONO on 15/01/2026, C3 those of earlier
        // rounds: the one box a save may show is its question on them (told "save all").
        const std::string said = boxes();
        EXPECT_TRUE(said.empty()
                    || (said.find(" de las novedades a guardar ya tienen una novedad guardada") != std::string::npos
                        && said.find(" | ") == std::string::npos))
            << said;
        OvOpUnLoadDll();
    }
}

// Every novelty selected with Ctrl+A goes with the withdrawal, whatever the clerk did
// between (an include with no contract selected gives the grid its rows again, and
// with them its selection); a row taken out of the selection stays. Include all then
// brings back exactly what went: nothing withdrawn is left in the selection list.
TEST_P(ClerkInputTest, NoveltiesSelectedWithCtrlAAreWithdrawnWhateverCameBetween)
{
    struct Path {
        const char* name;
        std::function<void(ClerkInputTest&)> between;
        std::function<void(ClerkInputTest&)> withdraw;
        int kept; // rows Ctrl+clicked out of the selection, from the first
    };
    const auto byButton = [](ClerkInputTest& t) { t.click(t.form().ExcludeBtn); };
    const Path paths[] = {
        {"<", [](ClerkInputTest&) {}, byButton, 0},
        {"> with no contract selected, then <",
         [](ClerkInputTest& t) {
             ASSERT_EQ(t.form().DBGrdEmpleado->selectedCount(), 0);
             t.click(t.form().IncludeBtn);
         },
         byButton, 0},
        {"?, then Ctrl+Left", [](ClerkInputTest& t) { t.click(t.form().VerificarBtn); },
         [](ClerkInputTest& t) {
             t.form().DBGrdNovedad->setFocus(Qt::MouseFocusReason);
             type(focused(), Qt::Key_Left, Qt::ControlModifier);
         },
         0},
        {"two rows Ctrl+clicked out, > with no contract selected, then <",
         [](ClerkInputTest& t) { t.click(t.form().IncludeBtn); }, byButton, 2},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ready();
        click(form().IncAllBtn);
        settle();
        QStringList all = noveltyContracts();
        ASSERT_GE(all.size(), 3);
        m_dialogs->clear();
        TOrvaneDBgrid& grid = *form().DBGrdNovedad;
        clickCell(0, "nro_cont");
        type(&grid, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(grid.selectedCount(), all.size());
        for (int row = 0; row < path.kept; ++row) {
            const QModelIndex index = grid.model()->index(row, IndiceColumna(grid, QStringLiteral("nro_cont")));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.visualRect(index).center());
        }
        ASSERT_EQ(grid.selectedCount(), all.size() - path.kept);
        path.between(*this);
        settle();
        path.withdraw(*this);
        settle();
        const QStringList kept = all.mid(0, path.kept);
        EXPECT_EQ(shown(), kept.join(u' ').toStdString());
        EXPECT_EQ(form().gLstEmpleados->count(), path.kept);
        EXPECT_EQ(boxes(), "");
        click(form().IncAllBtn);
        settle();
        QStringList again = noveltyContracts();
        again.sort();
        all.sort();
        EXPECT_EQ(again, all);
        OvOpUnLoadDll();
    }
}

// A code typed into the concept's code edit chooses that concept as the search
// dialog does; a code the user may not use leaves the concept as it was.
TEST_P(ClerkInputTest, ATypedConceptCodeChoosesTheConcept)
{
    struct Case {
        const char* typed;
        int code;
        const char* name;
        int listed; // contracts left in the selection list
    };
    const Case cases[] = {
        {"11", 11, "HORAS EXTRA", 0},
        {"13", 10, "BONO", 1}, // a balance concept: not offered
        {"99", 10, "BONO", 1},
        {"x", 10, "BONO", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ready();
        includeByClick({QStringLiteral("C1")});
        ASSERT_EQ(form().gLstEmpleados->count(), 1);
        m_dialogs->clear();
        click(form().DBEcod_conc);
        typeIn(form().DBEcod_conc, c.typed);
        type(form().DBEcod_conc, Qt::Key_Tab);
        settle();
        EXPECT_EQ(dm().QryNmConcecod_conc->asInteger(), c.code);
        EXPECT_EQ(form().DBEcod_conc->text(), QString::number(c.code));
        EXPECT_EQ(form().DBEnom_conc->text().toStdString(), c.name);
        EXPECT_EQ(form().gLstEmpleados->count(), c.listed);
        EXPECT_EQ(boxes(), "");
        EXPECT_EQ(dm().QryNmConce->state(), DataSetState::Browse);
        if (c.code == 11) {
            // By quantity now; the next include generates the typed concept.
            EXPECT_FALSE(form().EdtVal_tota->isEnabled());
            form().EdtCan_nove->setText(QStringLiteral("4"));
            includeByClick({QStringLiteral("C3")});
            ASSERT_TRUE(dm().QryNmNoved->locate(QStringLiteral("nro_cont"), {QStringLiteral("C3")}));
            EXPECT_EQ(dm().QryNmNoved->fieldByName(u"cod_conc").asInteger(), 11);
        }
        OvOpUnLoadDll();
    }
    // The name and the abbreviation take typing, as laid out; the concept list writes
    // nowhere, so a save leaves the concepts as they are.
    ready();
    for (TDBEdit* edit : {form().DBEnom_conc, form().DBEabr_conc}) {
        const QString before = edit->text();
        click(edit);
        QTest::keyClicks(edit, QStringLiteral("ZZ"));
        EXPECT_EQ(edit->text(), before + QStringLiteral("ZZ")) << edit->objectName().toStdString();
        type(edit, Qt::Key_Tab);
    }
    type(focused(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(count(QStringLiteral("select count(*) from nm_conce where nom_conc like '%ZZ%' or abr_conc like '%ZZ%'")),
              0);
}

// A header text refused on leaving its edit is selected when the focus comes back, so
// that what the clerk types next replaces it.
TEST_P(ClerkInputTest, ARefusedHeaderTextIsReplacedByWhatIsTypedNext)
{
    struct Case {
        QLineEdit* (*edit)(TFrmNmNovRL&);
        const char* refused;
        const char* retyped;
    };
    const Case cases[] = {
        {[](TFrmNmNovRL& f) { return f.EdtVal_tota; }, "5", "50"}, // below BONO's minimum
        {[](TFrmNmNovRL& f) { return f.EdtVal_tota; }, "abc", "60"},
        {[](TFrmNmNovRL& f) { return f.Edtfec_pago; }, "32/13/2026", "15/01/2026"},
        {[](TFrmNmNovRL& f) { return f.Edtfec_real; }, "ayer", "10/01/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ready();
        QLineEdit* edit = c.edit(form());
        click(edit);
        typeIn(edit, c.refused);
        type(edit, Qt::Key_Tab);
        settle();
        ASSERT_EQ(m_dialogs->texts().size(), 1);
        ASSERT_EQ(focused(), edit);
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(c.refused));
        QTest::keyClicks(edit, QString::fromLatin1(c.retyped));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.retyped));
        type(edit, Qt::Key_Tab);
        settle();
        EXPECT_EQ(m_dialogs->texts().size(), 1) << m_dialogs->texts().join(u'|').toStdString();
        OvOpUnLoadDll();
    }
}

// Ayuda (F1) tells how a capture is made, not only what the window is called.
TEST_P(ClerkInputTest, HelpTellsHowACaptureIsMade)
{
    ready();
    click(form().EdtVal_tota);
    type(focused(), Qt::Key_F1);
    settle();
    ASSERT_EQ(m_dialogs->texts().size(), 1);
    const QString help = m_dialogs->texts().value(0);
    EXPECT_NE(help, form().windowTitle());
    // Every command it names is the one the window has.
    struct Named {
        const char* words;
        QKeySequence keys;
    };
    for (const Named& n : {Named{"F3", form().SpeedButton5->shortcut()},
                           {"Ctrl+Derecha", form().IncludeBtn->shortcut()},
                           {"Ctrl+Izquierda", form().ExcludeBtn->shortcut()},
                           {"Ctrl+S", form().menuAction(QStringLiteral("mnuGuardar"))->shortcut()}}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(n.words))) << n.words;
        EXPECT_FALSE(n.keys.isEmpty()) << n.words;
    }
    EXPECT_EQ(form().SpeedButton5->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(form().IncludeBtn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(form().ExcludeBtn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Left));
    EXPECT_EQ(form().menuAction(QStringLiteral("mnuGuardar"))->shortcut(), QKeySequence(QKeySequence::Save));
}

// Tab walks the form as it is laid out, the radio groups on their checked button;
// the arrows move within a group. Each Alt letter has one owner.
TEST_P(ClerkInputTest, TabAndAltReachEveryControlInItsPlace)
{
    ready();
    form().EdtCan_nove->setEnabled(true);
    form().EdtCan_nove->setText(QStringLiteral("50"));
    form().PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    std::vector<std::string> walked{focusName()};
    for (int i = 0; i < 11; ++i) {
        type(focused(), Qt::Key_Tab);
        QApplication::processEvents();
        walked.push_back(focusName());
    }
    const std::vector<std::string> laidOut = {"PageControl1",
                                              "DBEDtfTipConcepto",
                                              "DBEcod_conc",
                                              "DBEabr_conc",
                                              "DBEnom_conc",
                                              "RdGrpTipo:Variable",
                                              "RdGrpEstado:Definitiva",
                                              "EdtCan_nove",
                                              "EdtVal_tota",
                                              "Edtfec_pago",
                                              "Edtfec_real",
                                              "DBGrdNovedad"};
    EXPECT_EQ(walked, laidOut);

    form().RdGrpTipo->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(focusName(), "RdGrpTipo:Variable");
    type(focused(), Qt::Key_Up);
    EXPECT_EQ(focusName(), "RdGrpTipo:Fija");
    EXPECT_EQ(form().RdGrpTipo->itemIndex(), 0);
    type(focused(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), "RdGrpEstado:Definitiva");
    type(focused(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "RdGrpTipo:Fija");

    const struct {
        int key;
        const char* owner;
    } alt[] = {{Qt::Key_M, "cmbEmpresa"}, {Qt::Key_E, "RdGrpEstado:Definitiva"}, {Qt::Key_T, "RdGrpTipo:Fija"}};
    for (const auto& a : alt) {
        form().Edtfec_real->setFocus(Qt::OtherFocusReason);
        type(focused(), a.key, Qt::AltModifier);
        EXPECT_EQ(focusName(), a.owner) << char(a.key);
    }
    EXPECT_EQ(mnemonicCollisions(windowCaptions(form())), "");
    for (QMenu* menu : form().mnuFrm->findChildren<QMenu*>()) {
        std::vector<std::pair<QString, QString>> items;
        for (QAction* a : menu->actions())
            items.emplace_back(a->objectName(), a->text());
        EXPECT_EQ(mnemonicCollisions(items), "") << menu->title().toStdString();
    }

    // The search dialog: its radio group between the buttons and the list.
    TFrmBuscar& dialog = *FrmBuscar;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.Edit1->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> searched{focusName()};
    for (int i = 0; i < 4; ++i) {
        type(focused(), Qt::Key_Tab);
        searched.push_back(focusName());
    }
    EXPECT_EQ(searched, (std::vector<std::string>{"Edit1", "BitBtn1", "BitBtn2", "RGBusqueda:ALFABETICA ", "DBGrid1"}));
    EXPECT_EQ(mnemonicCollisions(windowCaptions(dialog)), "");
    dialog.hide();
}

// Keys, clicks and the focus: the same whichever engine holds the rows (the saves they
// make are tested on both by the commands and save tests).
INSTANTIATE_TEST_SUITE_P(Sqlite, ClerkInputTest, ::testing::Values(std::string("sqlite")), protocolOf);

} // namespace
} // namespace orvane::test
