// SPDX-License-Identifier: Apache-2.0
// The capture window as a screen reader reads it: every control it announces has a
// Spanish name with words in it (not ">" nor nothing) and, where its text says no
// more than a symbol, a description of what it does.

#include "tests/capture/capture_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace orvane;

namespace orvane::test {
namespace {

class AccessibilityTest : public CaptureTest { };

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

// A text that says something: at least two letters.
bool speaks(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("\\p{L}.*\\p{L}"));
    return words.match(text).hasMatch();
}

// Each control that fails, "objectName (role): name | description", one a line.
void walk(QAccessibleInterface* node, QStringList& failures, QStringList& walked)
{
    if (!node)
        return;
    if (isControl(node->role())) {
        QObject* object = node->object();
        walked << (object ? object->objectName() : QString());
        const QString name = node->text(QAccessible::Name);
        const QString description = node->text(QAccessible::Description);
        auto* button = qobject_cast<QAbstractButton*>(object);
        const bool symbolOnly = button && !speaks(button->text());
        if (!speaks(name) || (symbolOnly && !speaks(description)))
            failures << QStringLiteral("%1 in %5 (%2): \"%3\" | \"%4\"")
                            .arg(object ? object->objectName() : QStringLiteral("?"))
                            .arg(int(node->role()))
                            .arg(name, description,
                                 object && object->parent() ? object->parent()->objectName() + QLatin1Char(':')
                                         + QLatin1String(object->metaObject()->className())
                                                            : QString());
    }
    // Items of grids and lists are the model's cells, named by their data.
    if (node->role() == QAccessible::Table || node->role() == QAccessible::List || node->role() == QAccessible::Tree)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), failures, walked);
}

// The walk over |root|, which must reach each of |expected|; every failure added.
void check(QWidget& root, std::initializer_list<const char*> expected)
{
    QStringList failures;
    QStringList walked;
    walk(QAccessible::queryAccessibleInterface(&root), failures, walked);
    // The walk reached every kind the clerk meets, on each tab.
    for (const char* name : expected)
        EXPECT_TRUE(walked.contains(QLatin1String(name)))
            << name << " not reached in " << root.objectName().toStdString()
            << "; walked: " << walked.join(u' ').toStdString();
    EXPECT_EQ(failures.join(u'\n').toStdString(), "");
}

TEST_P(AccessibilityTest, EveryControlHasASpanishNameAndTheSymbolsADescription)
{
    loadWithBono("15/01/2026");
    form().resize(800, 760);
    form().show();
    QApplication::setActiveWindow(&form());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    check(form(), {"IncludeBtn", "SpeedButton5", "SpeedButton6", "QzFecha4", "cmbEmpresa", "DBEnom_conc"});

    // The concept search as the clerk opens it, by F3 where the focus is or by the
    // magnifier, and as it is shown then: its lists bound to the concepts.
    int walked = 0;
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [&walked](QDialog& dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        check(dialog, {"Edit1", "DBGrid1", "DBGrid2", "BitBtn1", "BitBtn2"});
        ++walked;
        return int(mrCancel);
    });
    const std::function<void()> openers[] = {
        [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3); },
        [this] { QTest::mouseClick(form().SpeedButton5, Qt::LeftButton); },
    };
    for (const auto& open : openers) {
        const int before = walked;
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        open();
        // A button's shortcut clicks it after a short animation.
        for (int i = 0; i < 40 && walked == before; ++i)
            QTest::qWait(25);
        EXPECT_EQ(walked, before + 1) << "the concept search did not open";
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AccessibilityTest, ::testing::Values(std::string("sqlite")), engineName);

} // namespace
} // namespace orvane::test
