/*
 * Walks the arguments once and returns the files among them as absolute paths, in the order given,
 * with duplicates kept and no check that a file exists.
 */
#include "platform/CommandLineFiles.h"

#include <QFileInfo>
#include <QUrl>

QStringList CommandLineFiles::From(const QStringList &arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        // Only the first "--" is swallowed; a later one is taken as a file name.
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument.isEmpty() || (!optionsEnded && argument.startsWith(QLatin1Char('-'))))
            continue;
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            // A file on another host is none of ours to open.
            const bool local = url.host().isEmpty() || url.host() == QStringLiteral("localhost");
            // A URL that gives no local path is dropped without a message.
            if (!url.isLocalFile() || !local || url.toLocalFile().isEmpty())
                continue;
            argument = url.toLocalFile();
        }
        files << QFileInfo(argument).absoluteFilePath();
    }
    return files;
}
