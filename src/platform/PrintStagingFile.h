#pragma once

#include <QString>
#include <QTemporaryFile>

// The file a print is drawn into before it goes to the print queue or over
// the chosen file. It has no name in the temporary folder: the printer and
// the print system open it through this process's own descriptor, so it
// goes with the process however that ends. A named temporary file, removed
// with this object, outlived a print killed half-way. On a file system
// without unnamed files it is such a named file all the same.
class PrintStagingFile {
public:
    PrintStagingFile() = default;
    ~PrintStagingFile();
    PrintStagingFile(const PrintStagingFile &) = delete;
    PrintStagingFile &operator=(const PrintStagingFile &) = delete;

    // Makes the (empty) file; false with the reason in ErrorString().
    bool Open();
    // A path by which this process opens the file to write or to read it.
    QString FileName() const;
    QString ErrorString() const { return m_error; }

private:
    int m_fd = -1;
    QTemporaryFile m_named;
    QString m_error;
};
