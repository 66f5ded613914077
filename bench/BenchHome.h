#pragma once

// A benchmark run in a home of its own: windows offscreen, and the data and
// configuration folders in a temporary folder that goes with the run, so a
// run never reads or changes the user's files. Made before the application
// object, which reads these variables.

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

class BenchHome {
public:
    BenchHome()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("XDG_DATA_HOME", m_home.path().toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", m_home.path().toUtf8().constData(), 1);
    }
    BenchHome(const BenchHome &) = delete;
    BenchHome &operator=(const BenchHome &) = delete;

    QString Path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};
