/*
 * Gives style tests a clean start and end. The base set-up runs first and the table is emptied
 * after it; tear-down goes in the reverse order, so no style reaches the next test. Records from
 * style() are not stored until a test does so.
 */
#pragma once

#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/model/PreferencesFixture.h"

#include <QDir>
#include <QFile>

// A fresh designer data folder (the preferences fixture's) and an empty
// shared style table, as in a new process.
class StyleTableFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        DEZ_PrintKit::DictStyles::Reset();
    }
    void TearDown() override
    {
        DEZ_PrintKit::DictStyles::Reset();
        PreferencesFixture::TearDown();
    }

    QString libraryFile() const { return folder() + QStringLiteral("/Styles"); }
    void writeLibrary(const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile f(libraryFile());
        // A failed assertion returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static DEZ_PrintKit::PrintStyleRef style(const QString &name, const QString &font = QStringLiteral("Arial"),
                                             qint64 size = 12)
    {
        auto s = std::make_shared<DEZ_PrintKit::PrintStyle>();
        s->Name = name;
        s->TextFont = font;
        s->TextSize = size;
        s->Type = QStringLiteral("Text");
        return s;
    }
};
