#pragma once

#include "../DesignerWindows.h"
#include "reports/model/PreferencesFixture.h"

#include "platform/SQLiteDatabase.h"
#include "reports/designer/dialogs/winInput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <deque>

// Answers the designer's one-line prompts as they appear: each shown prompt
// takes the next queued answer (text and OK, or Cancel); with none queued it
// is cancelled, so no test waits on a prompt.
class PromptAnswers : public QObject {
public:
    PromptAnswers() { qApp->installEventFilter(this); }
    ~PromptAnswers() override { qApp->removeEventFilter(this); }

    void Ok(const QString &text) { m_answers.push_back({text, true}); }
    void Cancel(const QString &typed = QString()) { m_answers.push_back({typed, false}); }

    QStringList prompts;      // the prompt text of each prompt shown
    QList<bool> masked;       // whether its typed characters were hidden

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *prompt = qobject_cast<winInput *>(watched);
        // A new prompt may live where an earlier one did: mark the object.
        if (!prompt || prompt->property("answered").toBool())
            return false;
        prompt->setProperty("answered", true);
        prompts << prompt->lblPrompt()->text();
        masked << (prompt->txtInput()->echoMode() == QLineEdit::Password);
        Answer answer;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        QTimer::singleShot(0, prompt, [prompt, answer] {
            prompt->txtInput()->setText(answer.text);
            (answer.ok ? prompt->btnOK() : prompt->btnCancel())->click();
        });
        return false;
    }

private:
    struct Answer {
        QString text;
        bool ok = false;
    };
    std::deque<Answer> m_answers;
};

// A fresh designer preference store (loaded), recorded message boxes and
// file dialogs, and a real SQLite database file.
class ConnectionDialogFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        PreferencesModule::ReadPrefs();
        dbFolder = TestEnvironment::NewFolder(QStringLiteral("databases"));
        dbPath = makeDatabase(QStringLiteral("time.db"));
    }

    QString makeDatabase(const QString &name) const
    {
        const QString path = dbFolder + QLatin1Char('/') + name;
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        EXPECT_TRUE(db.CreateDatabaseFile());
        EXPECT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, note TEXT);"
                                                 "INSERT INTO entries VALUES (1, 'first');")));
        db.Close();
        return path;
    }

    // The message texts the recorder saw, in order.
    QStringList messages() const
    {
        QStringList out;
        for (const DialogRecord &record : dialogs.Records())
            out << record.message;
        return out;
    }

    QString dbFolder;
    QString dbPath;
};
