#pragma once

// What the bundle tests share: an engine of their own (for the application
// log and the settings), bundles written as real folders with a manifest and
// hook scripts, and a stand-in for the user that records every dialog a
// script asks for and answers it from a queue.

#include "bundles/tbBundle.h"
#include "bundles/tbBundleUI.h"
#include "core/engine/Engine.h"
#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSaveFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Answers the dialogs of scripts: message boxes, input and save dialogs.
class RecordingBundleUI : public tbBundleUI {
public:
    void MsgBox(const QString &text, const std::atomic<bool> *) override
    {
        QMutexLocker lock(&m_lock);
        Shown.append(QStringLiteral("MsgBox:") + text);
    }
    QString Input(const QString &prompt, const QString &title, const std::atomic<bool> *) override
    {
        QMutexLocker lock(&m_lock);
        Shown.append(QStringLiteral("Input:") + title + QStringLiteral(":") + prompt);
        return Take();
    }
    QString SaveFile(const QString &title, const QString &prompt, const QString &, const QString &suggestedName,
                     const std::atomic<bool> *) override
    {
        QMutexLocker lock(&m_lock);
        Shown.append(QStringLiteral("SaveFile:") + title + QStringLiteral(":") + suggestedName);
        LastPrompt = prompt;
        return Take();
    }

    void Answer(const QString &text)
    {
        QMutexLocker lock(&m_lock);
        m_answers.push_back(text);
    }
    QStringList Dialogs() const
    {
        QMutexLocker lock(&m_lock);
        return Shown;
    }

    QString LastPrompt;

private:
    QString Take()
    {
        if (m_answers.empty())
            return QString();
        const QString answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    mutable QMutex m_lock;
    QStringList Shown;
    std::deque<QString> m_answers;
};

// Holds a script inside its input dialog until the test releases it or the
// run is cancelled; then answers with the given text.
class BlockingInputUI : public RecordingBundleUI {
public:
    explicit BlockingInputUI(QString answer) : m_answer(std::move(answer)) {}

    QString Input(const QString &, const QString &, const std::atomic<bool> *cancel) override
    {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        // Wakes for a release; a cancel is noticed at the next wake-up.
        while (!released && !(cancel && cancel->load()))
            cv.wait_for(lock, std::chrono::milliseconds(20));
        return m_answer;
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;

private:
    QString m_answer;
};

class BundleTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Engine &engine = EngineTestHelper::Create();
        engine.LoadSettings();
        UI = std::make_shared<RecordingBundleUI>();
        tbBundleUI::SetCurrent(UI);
        Folder = TestEnvironment::NewFolder(QStringLiteral("bundles"));
    }

    void TearDown() override
    {
        tbBundleUI::SetCurrent(nullptr);
        EngineTestHelper::Stop();
    }

    static QString Escape(const QString &text)
    {
        QString out = text;
        out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
        out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
        out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        return out;
    }

    static void WriteFile(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // A manifest with the given name, settings and hooks (hook → script path).
    static QString Manifest(const QString &name, const QList<QPair<QString, QString>> &settings,
                            const QList<QPair<QString, QString>> &hooks)
    {
        QString text = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n");
        if (!name.isNull())
            text += QStringLiteral("\t<key>name</key>\n\t<string>%1</string>\n").arg(Escape(name));
        text += QStringLiteral("\t<key>uuid</key>\n\t<string>8E1C7F1A-0000-4000-8000-000000000001</string>\n");
        text += QStringLiteral("\t<key>settings</key>\n\t<dict>\n");
        for (const auto &s : settings)
            text += QStringLiteral("\t\t<key>%1</key>\n\t\t<string>%2</string>\n").arg(Escape(s.first), Escape(s.second));
        text += QStringLiteral("\t</dict>\n\t<key>hooks</key>\n\t<dict>\n");
        for (const auto &h : hooks)
            text += QStringLiteral("\t\t<key>%1</key>\n\t\t<string>%2</string>\n").arg(Escape(h.first), Escape(h.second));
        text += QStringLiteral("\t</dict>\n</dict>\n</plist>\n");
        return text;
    }

    // Writes <parent>/<folder>/info.plist and one script file per hook
    // ("<hook with ':' as '_'>.script"); returns the bundle folder.
    static QString WriteBundle(const QString &parent, const QString &folder, const QString &name,
                               const QList<QPair<QString, QString>> &scripts,
                               const QList<QPair<QString, QString>> &settings = {})
    {
        const QString path = parent + QLatin1Char('/') + folder;
        QList<QPair<QString, QString>> hooks;
        for (const auto &s : scripts) {
            QString file = s.first;
            file.replace(QLatin1Char(':'), QLatin1Char('_'));
            file += QStringLiteral(".script");
            hooks.append({s.first, file});
            WriteFile(path + QLatin1Char('/') + file, s.second);
        }
        WriteFile(path + QStringLiteral("/info.plist"), Manifest(name, settings, hooks));
        return path;
    }

    tbBundleRef MakeBundle(const QString &name, const QList<QPair<QString, QString>> &scripts,
                           const QList<QPair<QString, QString>> &settings = {})
    {
        const QString path = WriteBundle(Folder, name + QStringLiteral(".tbbundle"), name, scripts, settings);
        return std::make_shared<tbBundle>(path + QStringLiteral("/info.plist"));
    }

    // Runs one script as the "test:run" hook of a fresh bundle named Test.
    tbHookOutcome RunScript(const QString &source, tbBundleRef *bundleOut = nullptr,
                            const QList<QPair<QString, QString>> &settings = {})
    {
        auto bundle = MakeBundle(QStringLiteral("Test"), {{QStringLiteral("test:run"), source}}, settings);
        // Runs here are on the GUI thread, whose wall-clock limit would make a
        // heavy script's outcome depend on how loaded the machine is; the
        // limit has a test of its own.
        bundle->GuiRunMilliseconds = 0;
        if (bundleOut)
            *bundleOut = bundle;
        return bundle->Run(QStringLiteral("test:run"), false, QString());
    }

    // For helpers outside the fixture.
    tbHookOutcome RunScriptFor(const QString &source, tbBundleRef *bundleOut,
                               const QList<QPair<QString, QString>> &settings)
    {
        return RunScript(source, bundleOut, settings);
    }

    // The application log's messages (without their date prefix) from a mark on.
    static QStringList LogFrom(qsizetype mark = 0)
    {
        QStringList out;
        const QStringList log = App().Engine->AppLog();
        for (qsizetype i = mark; i < log.size(); ++i) {
            const QString &line = log.at(i);
            const qsizetype close = line.indexOf(QStringLiteral("] "));
            out.append(close >= 0 ? line.mid(close + 2) : line);
        }
        return out;
    }
    static qsizetype LogMark() { return App().Engine->AppLogCount(); }
    static bool LogHas(const QString &text, qsizetype mark = 0)
    {
        for (const QString &line : LogFrom(mark)) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    std::shared_ptr<RecordingBundleUI> UI;
    DialogRecorder Dialogs;
    QString Folder;
};
