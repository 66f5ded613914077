// Controls at designed places grown to their texts: at the font the places were
// designed for nothing moves; at a larger font texts get their room, rows and
// columns stay together and what follows moves out of the way.
#include "platform/TextFit.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small form as the windows build them: right-aligned labels ending 12
// before their fields, a field with a unit after it, a second row below, a
// check box and a list beside the rows, a button at the bottom.
struct Form {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel *intervalLabel = nullptr;
    QLineEdit *interval = nullptr;
    QLabel *unit = nullptr;
    QLabel *qualityLabel = nullptr;
    QLineEdit *quality = nullptr;
    QCheckBox *option = nullptr;
    QListWidget *list = nullptr;
    QPushButton *button = nullptr;
    QToolButton *add = nullptr;
    QToolButton *remove = nullptr;

    explicit Form(int pixelSize)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        window->setFont(font);
        window->resize(560, 300);
        const auto label = [this](const QString &text, bool right) {
            auto *l = new QLabel(text, window.get());
            l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            return l;
        };
        intervalLabel = label(QStringLiteral("Screenshot interval:"), true);
        intervalLabel->setGeometry(76, 39, 138, 20);
        interval = new QLineEdit(window.get());
        interval->setGeometry(226, 38, 36, 22);
        TextFit::SetSample(interval, QStringLiteral("999"));
        unit = label(QStringLiteral("seconds."), false);
        // Closer to the field than a grown text would be put.
        unit->setGeometry(266, 39, 100, 20);
        qualityLabel = label(QStringLiteral("Quality:"), true);
        qualityLabel->setGeometry(76, 72, 138, 20);
        quality = new QLineEdit(window.get());
        quality->setGeometry(226, 71, 36, 22);
        option = new QCheckBox(QStringLiteral("Launch at login"), window.get());
        option->setGeometry(226, 104, 244, 20);
        list = new QListWidget(window.get());
        list->setGeometry(40, 140, 160, 100);
        button = new QPushButton(QStringLiteral("Check Now"), window.get());
        button->setGeometry(226, 250, 100, 20);
        // Two buttons sharing a pixel, as on a list's strip.
        add = new QToolButton(window.get());
        add->setText(QStringLiteral("+"));
        add->setGeometry(40, 260, 26, 22);
        remove = new QToolButton(window.get());
        remove->setText(QStringLiteral("-"));
        remove->setGeometry(65, 260, 26, 22);
    }

    QList<QWidget *> Controls() const
    {
        return {intervalLabel, interval, unit, qualityLabel, quality, option, list, button, add, remove};
    }
};

TEST(TextFitTest, AtTheDesignedFontNothingMoves)
{
    Form form(12);
    QList<QRect> before;
    for (QWidget *control : form.Controls())
        before << control->geometry();
    EXPECT_EQ(TextFit::FitInPlace(form.Controls(), 28), QSize(0, 0));
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ(form.Controls()[i]->geometry(), before[i]) << i;
}

TEST(TextFitTest, ALargerFontGivesEveryTextItsRoom)
{
    Form form(20);
    const QSize grown = TextFit::FitInPlace(form.Controls(), 28);
    const auto whole = [](QWidget *control) {
        const QSize need = TextFit::Needed(control);
        return need.width() <= control->width() && need.height() <= control->height();
    };
    for (QWidget *control : form.Controls()) {
        if (TextFit::Needed(control).isValid()) {
            EXPECT_TRUE(whole(control)) << control->metaObject()->className();
        }
    }

    // The right-aligned label grew to the left, down to the limit, and
    // what it could not take there pushed its field and the unit right.
    EXPECT_EQ(form.intervalLabel->x(), 28);
    EXPECT_GE(form.interval->x(), form.intervalLabel->geometry().right() + 1);
    EXPECT_GE(form.unit->x(), form.interval->geometry().right() + 1);
    // The labels' column grew as one: both end at the same place.
    EXPECT_EQ(form.qualityLabel->geometry().right(), form.intervalLabel->geometry().right());
    EXPECT_EQ(form.qualityLabel->x(), form.intervalLabel->x());
    // The number field holds its largest value.
    EXPECT_GE(form.interval->width(), TextFit::Needed(form.interval).width());
    EXPECT_GT(TextFit::Needed(form.interval).width(),
              form.interval->fontMetrics().horizontalAdvance(QStringLiteral("999")));

    // Rows keep together and stand below the row above; nothing overlaps
    // what stood below it.
    EXPECT_EQ(form.qualityLabel->y() - 72, form.quality->y() - 71);
    EXPECT_GT(form.qualityLabel->y(), form.intervalLabel->geometry().bottom());
    EXPECT_GT(form.quality->y(), form.interval->geometry().bottom());
    EXPECT_GT(form.option->y(), form.quality->geometry().bottom());
    EXPECT_GT(form.button->y(), form.option->geometry().bottom());
    // The list under the labels' column moved down exactly as far as the
    // label above it now ends lower, and kept its size.
    EXPECT_EQ(form.list->size(), QSize(160, 100));
    EXPECT_GT(form.list->y(), 140);
    EXPECT_EQ(form.list->y() - 140, form.qualityLabel->geometry().bottom() - 91);

    // The area grows by what reaches past the designed extent.
    int right = 0, bottom = 0;
    for (QWidget *control : form.Controls()) {
        right = std::max(right, control->geometry().right());
        bottom = std::max(bottom, control->geometry().bottom());
    }
    EXPECT_EQ(grown, QSize(std::max(0, right - 469), std::max(0, bottom - 281)));
}

TEST(TextFitTest, WhatANeedIsMadeOf)
{
    Form form(20);
    struct Case {
        QWidget *control;
        bool hasText;
    } cases[] = {{form.intervalLabel, true}, {form.interval, true}, {form.option, true},
                 {form.button, true},        {form.list, false}};
    for (const Case &c : cases)
        EXPECT_EQ(TextFit::Needed(c.control).isValid(), c.hasText) << c.control->metaObject()->className();
    // A button needs its text and its frame, not the style's wish for a
    // wider button.
    auto *plus = new QPushButton(QStringLiteral("+"), form.window.get());
    plus->setGeometry(0, 0, 26, 30);
    EXPECT_LT(TextFit::Needed(plus).width(), plus->sizeHint().width());
    EXPECT_GT(TextFit::Needed(plus).width(), plus->fontMetrics().horizontalAdvance(QStringLiteral("+")));
    // A word-wrapped label keeps its width and needs the height of its text,
    // or of the longer text it will be given.
    auto *note = new QLabel(QStringLiteral("Short note."), form.window.get());
    note->setWordWrap(true);
    note->setGeometry(0, 0, 200, 30);
    EXPECT_EQ(TextFit::Needed(note).width(), 200);
    const int shortHeight = TextFit::Needed(note).height();
    TextFit::SetSample(note, QStringLiteral("A much longer note that the label is given later and that takes "
                                            "several lines at this width."));
    EXPECT_GT(TextFit::Needed(note).height(), 2 * shortHeight);
}

}  // namespace
