// The OK/Cancel pane in a dialog and in a plain window: captions, roles,
// Return and Escape, editors that keep their own Return, and where the focus
// starts in the dialogs that make the pane first.

#include "reports/designer/DesignerWindows.h"

#include "platform/Localization.h"
#include "reports/params/modPopupMenuExtends.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgDynamicParametersSetup.h"
#include "reports/params/dlgParameterAskUser.h"
#include "ParamsTestSupport.h"
#include "core/helpers/ControlHelpers.h"
#include "platform/RuntimeException.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace DesignerWindows;

// A window with a line field, a multi-line editor and the pane at its
// bottom right, built as the designer's dialogs are.
template <class Window>
struct Host {
    Host()
    {
        window = std::make_unique<Window>();
        window->resize(400, 200);
        line = new QLineEdit(window.get());
        line->setGeometry(20, 20, 200, 22);
        editor = new QPlainTextEdit(window.get());
        editor->setGeometry(20, 50, 200, 80);
        pane = new ccOKCancel(window.get());
        pane->move(400 - 20 - 172, 200 - 20 - 27);
        QObject::connect(pane, &ccOKCancel::OKClicked, [this] { ++ok; });
        QObject::connect(pane, &ccOKCancel::CancelClicked, [this] { ++cancel; });
        QObject::connect(pane, &ccOKCancel::Open, [this] { ++opened; });
    }
    std::unique_ptr<Window> window;
    QLineEdit *line;
    QPlainTextEdit *editor;
    ccOKCancel *pane;
    int ok = 0, cancel = 0, opened = 0;
};

template <class T>
class ccOKCancelTest : public ::testing::Test {};
using WindowKinds = ::testing::Types<QDialog, QWidget>;
TYPED_TEST_SUITE(ccOKCancelTest, WindowKinds);

TYPED_TEST(ccOKCancelTest, OpeningGivesCaptionsAndRolesReplacingEarlierCaptions)
{
    Host<TypeParam> h;
    EXPECT_EQ(h.pane->size(), QSize(172, 27));
    EXPECT_EQ(h.pane->pbLeft()->geometry(), QRect(0, 4, 80, 20));
    EXPECT_EQ(h.pane->pbRight()->geometry(), QRect(92, 4, 80, 20));
    EXPECT_FALSE(h.pane->pbRight()->isDefault());
    h.pane->SetCancelButtonCaption(QString());
    h.pane->SetDefaultButtonCaption(QStringLiteral("Go"));
    QObject::connect(h.pane, &ccOKCancel::Open, h.pane, [&] { h.pane->SetDefaultButtonCaption(QStringLiteral("Store")); });
    h.window->show();
    ASSERT_TRUE(WaitForExposed(h.window.get()));
    EXPECT_EQ(h.opened, 1);
    EXPECT_TRUE(h.pane->pbLeft()->isVisible());
    EXPECT_EQ(h.pane->CancelButtonCaption(), QStringLiteral("Cancel"));
    EXPECT_EQ(h.pane->DefaultButtonCaption(), QStringLiteral("Store"));  // set in the Open handler: stays
    EXPECT_TRUE(h.pane->pbRight()->isDefault());
    EXPECT_FALSE(h.pane->pbLeft()->isDefault());
    EXPECT_FALSE(h.pane->pbLeft()->autoDefault());
    EXPECT_FALSE(h.pane->pbRight()->autoDefault());
    h.pane->OpenPane();  // once only
    EXPECT_EQ(h.opened, 1);
    EXPECT_EQ(h.pane->DefaultButtonCaption(), QStringLiteral("Store"));
}

TYPED_TEST(ccOKCancelTest, AnEmptyCancelCaptionHidesTheLeftButtonAndTheRightOneStays)
{
    Host<TypeParam> h;
    h.pane->OpenPane();
    h.window->show();
    ASSERT_TRUE(WaitForExposed(h.window.get()));
    h.pane->SetCancelButtonCaption(QString());
    EXPECT_FALSE(h.pane->pbLeft()->isVisible());
    EXPECT_EQ(h.pane->pbRight()->geometry(), QRect(92, 4, 80, 20));
    Screenshot(h.window.get(), QStringLiteral("ccOKCancel-no-cancel"));
    h.pane->SetCancelButtonCaption(QStringLiteral("Later"));
    EXPECT_TRUE(h.pane->pbLeft()->isVisible());
    EXPECT_EQ(h.pane->CancelButtonCaption(), QStringLiteral("Later"));
    h.pane->SetDefaultButtonCaption(QString());
    EXPECT_TRUE(h.pane->pbRight()->isVisible());
    EXPECT_EQ(h.pane->DefaultButtonCaption(), QString());
    EXPECT_EQ(h.pane->pbRight()->geometry(), QRect(92, 4, 80, 20));
}

TYPED_TEST(ccOKCancelTest, ReturnPressesOKAndEscapeCancelWithoutClosingTheWindow)
{
    Host<TypeParam> h;
    h.window->show();
    ASSERT_TRUE(WaitForExposed(h.window.get()));
    Screenshot(h.window.get(), QStringLiteral("ccOKCancel-open"));
    h.line->setFocus();
    Press(h.line, Qt::Key_Return);
    EXPECT_EQ(h.ok, 1);
    Press(h.line, Qt::Key_Enter);
    EXPECT_EQ(h.ok, 2);
    Press(h.line, Qt::Key_Escape);
    EXPECT_EQ(h.cancel, 1);
    // The pane decides nothing: the window is still open.
    EXPECT_TRUE(h.window->isVisible());
    if (auto *dialog = qobject_cast<QDialog *>(h.window.get())) {
        EXPECT_EQ(dialog->result(), 0);
    }
    // A click raises the same events.
    h.pane->pbLeft()->click();
    h.pane->pbRight()->click();
    EXPECT_EQ(h.cancel, 2);
    EXPECT_EQ(h.ok, 3);

    // Without a cancel button Escape does nothing, and still closes nothing.
    h.pane->SetCancelButtonCaption(QString());
    Press(h.line, Qt::Key_Escape);
    EXPECT_EQ(h.cancel, 2);
    EXPECT_TRUE(h.window->isVisible());
}

TYPED_TEST(ccOKCancelTest, AMultiLineEditorKeepsItsReturn)
{
    Host<TypeParam> h;
    h.window->show();
    ASSERT_TRUE(WaitForExposed(h.window.get()));
    h.editor->setFocus();
    h.editor->setPlainText(QStringLiteral("one"));
    h.editor->moveCursor(QTextCursor::End);
    Press(h.editor, Qt::Key_Return, QStringLiteral("\r"));
    Press(h.editor, 'x', QStringLiteral("x"));
    EXPECT_EQ(h.editor->toPlainText(), QStringLiteral("one\nx"));
    EXPECT_EQ(h.ok, 0);
}

// The dialogs that make the pane first open with the focus in their first
// entry, and what is typed goes there.
TEST(ccOKCancelFocus, DialogsOpenOnTheirFirstEntry)
{
    using ParamsTestSupport::Condition;
    // Runs the dialog's Display; `up` sees it once it is on screen, then
    // Cancel closes it.
    using Opener = std::function<void(const std::function<void(QDialog &)> &up)>;
    const auto opener = [](auto display) -> Opener {
        return [display](const std::function<void(QDialog &)> &up) {
            typename decltype(display)::Dialog dialog;
            QTimer::singleShot(0, &dialog, [&] {
                up(dialog);
                dialog.ccOKCancel1()->pbLeft()->click();
            });
            display(dialog);
        };
    };
    struct Setup {
        using Dialog = dlgDynamicParametersSetup;
        const char *kind;
        void operator()(Dialog &d) const { d.Display(Condition(QString::fromLatin1(kind), QStringLiteral("String"))); }
    };
    struct Ask {
        using Dialog = dlgParameterAskUser;
        const char *type;
        void operator()(Dialog &d) const
        {
            d.Display({Condition(QStringLiteral("Default"), QString::fromLatin1(type))}, nullptr, nullptr);
        }
    };
    const struct {
        const char *name;
        Opener open;
        const char *focus;
    } cases[] = {
        {"set-up, default", opener(Setup{"Default"}), "txtUserLabel"},
        {"set-up, user list", opener(Setup{"User"}), "txtUserLabel"},
        {"set-up, query", opener(Setup{"Query"}), "txtUserLabel"},
        {"asking a text", opener(Ask{"String"}), "txtData"},
        {"asking a number", opener(Ask{"Integer"}), "txtData"},
        {"asking a yes or no", opener(Ask{"Boolean"}), "chkDynamic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString focus, typed;
        c.open([&](QDialog &dialog) {
            ASSERT_TRUE(WaitForExposed(&dialog));
            Settle();
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            focus = focused->objectName();
            if (auto *field = qobject_cast<QLineEdit *>(focused)) {
                field->clear();
                QTest::keyClicks(field, QStringLiteral("42"));
                typed = field->text();
            }
        });
        EXPECT_EQ(focus.toStdString(), c.focus);
        if (focus.startsWith(QStringLiteral("txt"))) {
            EXPECT_EQ(typed.toStdString(), "42");
        }
    }
}

TEST(ccOKCancelStrings, TheCaptionsAreLocalizableUnderThePanesOwnKeys)
{
    EXPECT_EQ(ccOKCancel::kOK(), QStringLiteral("OK"));
    EXPECT_EQ(ccOKCancel::kCancel(), QStringLiteral("Cancel"));
    Localization::Translations t;
    t[QStringLiteral("de")][QStringLiteral("ccOKCancel.kOK")] = QStringLiteral("Gut");
    t[QStringLiteral("de")][QStringLiteral("ccOKCancel.kCancel")] = QStringLiteral("Abbrechen");
    t[QStringLiteral("de")][QStringLiteral("mStrings.OK")] = QStringLiteral("falsch");
    Localization::SetTranslations(t);
    Localization::SetCurrentLanguage(QStringLiteral("de"));
    Host<QDialog> h;
    h.pane->OpenPane();
    EXPECT_EQ(h.pane->DefaultButtonCaption(), QStringLiteral("Gut"));
    EXPECT_EQ(h.pane->CancelButtonCaption(), QStringLiteral("Abbrechen"));
    Localization::SetCurrentLanguage(QString());
    Localization::SetTranslations({});
}

TEST(AddRowAndTagTest, AppendsWithItsTagAndLeavesTheSelectionAlone)
{
    QComboBox menu;
    int changed = 0;
    QObject::connect(&menu, &QComboBox::currentIndexChanged, [&] { ++changed; });
    AddRowAndTag(&menu, QStringLiteral("SSL v2.3"), 1);
    EXPECT_EQ(menu.currentIndex(), -1);  // Qt would have selected the first row
    AddRowAndTag(&menu, QStringLiteral("TLS v1"), QStringLiteral("three"));
    menu.setCurrentIndex(0);
    AddRowAndTag(&menu, QStringLiteral("TLS v1.1"), 4.5);
    EXPECT_EQ(menu.count(), 3);
    EXPECT_EQ(menu.currentIndex(), 0);
    EXPECT_EQ(menu.itemText(2), QStringLiteral("TLS v1.1"));
    EXPECT_EQ(ControlHelpers::TagOf(menu.itemData(0)).Int64Value(), 1);
    EXPECT_EQ(ControlHelpers::TagOf(menu.itemData(1)).StringValue(), QStringLiteral("three"));
    EXPECT_EQ(ControlHelpers::TagOf(menu.itemData(2)).DoubleValue(), 4.5);
    EXPECT_EQ(changed, 1);  // only the test's own selection
    EXPECT_THROW(AddRowAndTag(nullptr, QStringLiteral("x"), 1), NilObjectException);
}

}  // namespace
