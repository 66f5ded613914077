#include "platform/SQLiteConnectionState.h"

#include "platform/ColumnTypes.h"
#include "platform/RuntimeException.h"

#include <cstring>
#include <sqlite3.h>
#include <string>

void SQLiteConnectionState::ClearError()
{
    error = false;
    errorCode = 0;
    errorMessage.clear();
}

void SQLiteConnectionState::SetError(int code, const QString &message)
{
    error = true;
    errorCode = code;
    errorMessage = message;
}

void SQLiteConnectionState::SetErrorFromDb(int code)
{
    SetError(code & 0xff, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code)));
}

RecordSetRef SQLiteConnectionState::ReadRows(sqlite3_stmt *stmt, qint64 maxBytes)
{
    qint64 bytes = 0;
    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    // Each value is made once, where it stays: numbers as numbers, texts
    // read once into their text.
    RecordCells cells(columns);
    QHash<qsizetype, QByteArray> blobs;
    // The first value of each column that is not NULL, for the kind of a
    // column without a declared type.
    std::vector<int> firstKinds(size_t(columns), SQLITE_NULL);
    // Each column's last text, as SQLite gave it, and the cell made of it
    // (cells stay where they are made): a text that repeats the one above
    // it (a grouped query's names, a day's date) shares that cell's text
    // instead of being made again.
    struct LastText {
        std::string bytes;
        const Variant *cell = nullptr;
    };
    std::vector<LastText> lastTexts(static_cast<size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // One call into the statement per cell, then the value's own
            // accessors: each sqlite3_column_* call takes the connection's
            // mutex, three or four times a cell otherwise. The value is
            // SQLite's unprotected one, which its accessors read safely as
            // long as no other thread uses the connection meanwhile; every
            // caller holds the connection's own lock for the whole read.
            sqlite3_value *value = sqlite3_column_value(stmt, i);
            const int type = sqlite3_value_type(value);
            // A text is asked for first, then its size: in that order SQLite
            // hands over the text it holds without another conversion, and
            // its size is asked once.
            const char *text = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(value)) : nullptr;
            if (type == SQLITE_TEXT && !text) {
                // Only a failed conversion (out of memory) gives no text.
                SetError(SQLITE_NOMEM, QStringLiteral("A text value could not be read"));
                sqlite3_reset(stmt);
                return nullptr;
            }
            const int size = type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_value_bytes(value) : 0;
            // Each value is charged to the cap before it is copied: a row of
            // a few large BLOBs once took gigabytes before the row's total
            // was looked at (a BLOB's size is asked before its bytes, which
            // SQLite may have to make first). A number is charged its own
            // eight bytes: asking SQLite for its size makes SQLite write it
            // out as text.
            if (maxBytes > 0) {
                bytes += 8 + (type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 8 : size);
                if (bytes > maxBytes) {
                    SetError(SQLITE_TOOBIG, QStringLiteral("The query read more than %1 bytes").arg(maxBytes));
                    sqlite3_reset(stmt);
                    return nullptr;
                }
            }
            if (firstKinds[size_t(i)] == SQLITE_NULL)
                firstKinds[size_t(i)] = type;
            switch (type) {
            case SQLITE_INTEGER:
                cells.Append(qint64(sqlite3_value_int64(value)));
                break;
            case SQLITE_FLOAT:
                cells.Append(sqlite3_value_double(value));
                break;
            case SQLITE_TEXT: {
                LastText &last = lastTexts[size_t(i)];
                if (last.cell && last.bytes.size() == size_t(size) &&
                    std::memcmp(last.bytes.data(), text, size_t(size)) == 0) {
                    cells.Append(*last.cell);
                } else {
                    last.bytes.assign(text, size_t(size));
                    last.cell = &cells.Append(QString::fromUtf8(text, size));
                }
                break;
            }
            case SQLITE_BLOB: {
                const auto *data = static_cast<const char *>(sqlite3_value_blob(value));
                if (!data && size > 0) {
                    SetError(SQLITE_NOMEM, QStringLiteral("A BLOB value could not be read"));
                    sqlite3_reset(stmt);
                    return nullptr;
                }
                const QByteArray blob(data, size);
                blobs.insert(qsizetype(cells.Size()), blob);
                cells.Append(QString::fromUtf8(blob));
                break;
            }
            default:
                cells.Append();
            }
        }
    }
    if (rc != SQLITE_DONE) {
        SetErrorFromDb(rc);
        sqlite3_reset(stmt);
        return nullptr;
    }
    // A column of a table has its declared type; an expression takes the kind
    // of its first value that is not null.
    QList<int> types;
    for (int i = 0; i < columns; ++i) {
        const char *declared = sqlite3_column_decltype(stmt, i);
        int code = declared ? ColumnTypes::FromDeclaredType(QString::fromUtf8(declared)) : ColumnTypes::Null;
        if (!declared) {
            switch (firstKinds[size_t(i)]) {
            case SQLITE_INTEGER: code = ColumnTypes::FromValue(Variant(qint64(0)), false); break;
            case SQLITE_FLOAT: code = ColumnTypes::FromValue(Variant(0.0), false); break;
            case SQLITE_TEXT: code = ColumnTypes::FromValue(Variant(QString()), false); break;
            case SQLITE_BLOB: code = ColumnTypes::FromValue(Variant(QString()), true); break;
            default: break;
            }
        }
        types << code;
    }
    sqlite3_reset(stmt);
    return std::make_shared<RecordSet>(names, std::move(cells), std::move(blobs), types);
}

bool SQLiteConnectionState::Run(sqlite3_stmt *stmt)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        SetErrorFromDb(rc);
        sqlite3_reset(stmt);
        return false;
    }
    sqlite3_reset(stmt);
    return true;
}

bool SQLiteConnectionState::BindValue(sqlite3_stmt *stmt, int index, const Variant &value, int code)
{
    const int at = index + 1;
    int rc = SQLITE_OK;
    try {
        if (code == 0) {
            switch (value.GetType()) {
            case Variant::Type::Nil: code = 5; break;
            case Variant::Type::Boolean: code = 100; break;
            case Variant::Type::Int32:
            case Variant::Type::Int64: code = 101; break;
            case Variant::Type::Double: code = 2; break;
            default: code = 3;
            }
        }
        switch (code) {
        case 1:
        case 101: rc = sqlite3_bind_int64(stmt, at, value.Int64Value()); break;
        case 2: rc = sqlite3_bind_double(stmt, at, value.DoubleValue()); break;
        case 3: {
            const QByteArray utf8 = value.StringValue().toUtf8();
            rc = sqlite3_bind_text64(stmt, at, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case 4: {
            const QByteArray bytes = value.StringValue().toUtf8();
            rc = sqlite3_bind_blob64(stmt, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case 5: rc = sqlite3_bind_null(stmt, at); break;
        case 100: rc = sqlite3_bind_int(stmt, at, value.BooleanValue() ? 1 : 0); break;
        default:
            SetError(SQLITE_MISUSE, QStringLiteral("Unknown bind type %1 for parameter %2").arg(code).arg(index));
            return false;
        }
    } catch (const RuntimeException &e) {
        SetError(SQLITE_MISMATCH, QStringLiteral("Parameter %1: %2").arg(index).arg(e.Message()));
        return false;
    }
    if (rc != SQLITE_OK) {
        SetErrorFromDb(rc);
        return false;
    }
    return true;
}
