/*
 * Lets the user pick a database kind, enter or recall its connection and open it. SelectKind and
 * the kind buttons lead to rbConnectionType_Action, which arranges the window; a picked favourite
 * goes through LoadConnectionString, which selects the kind and fills the fields. SQLite paths end
 * in CheckConnection, which opens oDBWrapper and decides whether the window closes. Connect
 * returns that shared wrapper, or null once Cancelled is set. Favourites live in the combo box
 * rows while the window is open and are written back as a whole when it closes.
 */
#include "reports/designer/connection/winDBConnection.h"

#include "core/helpers/ControlHelpers.h"
#include "platform/MessageBox.h"
#include "platform/MessageDialog.h"
#include "platform/OpenFileDialog.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/params/modPopupMenuExtends.h"
#include "reports/designer/controls/IndexOf.h"
#include "reports/designer/controls/SetPMText.h"
#include "reports/designer/connection/ccDEZ_ODBCConnect.h"
#include "reports/designer/connection/ccDEZ_ServerConnect.h"
#include "reports/designer/workspace/DesignerPictures.h"
#include "reports/designer/dialogs/winInput.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

using DID_UdadezodEro::DBWrapper;

namespace {

// The values index m_kinds and kKindNames. SQLite must stay first and Informix last, because the
// loops over the unsupported kinds run from CubeSQL to Informix.
enum Kind { SQLite = 0, CubeSQL = 1, PostgreSQL = 2, ODBC = 3, MySQL = 4, Informix = 5 };

// In the order of Kind. These names are button texts, the first field of a connection string and
// the type given to a wrapper, so renaming one would leave stored favourites of that kind
// unrecognised.
const char *const kKindNames[] = {"SQLite", "CubeSQL", "PostgreSQL", "ODBC", "MySQL", "Informix"};

QString kindName(int kind)
{
    // There is no range check: the caller must pass 0 to 5, not the -1 that selectedKind can
    // return.
    return QString::fromLatin1(kKindNames[kind]);
}

// The stored favourites: name "," connection string, entries joined by "||".
const QString kEntrySeparator = QStringLiteral("||");

// A short connection string: the field the reader needed is missing.
struct MissingField {};

QFrame *newSeparator(QWidget *parent, const QRect &place)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(place);
    line->setFocusPolicy(Qt::NoFocus);
    return line;
}

QToolButton *newFavoriteButton(QWidget *parent, const QString &picture, const QRect &place)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(DesignerPictures::Picture(picture)));
    button->setAutoRaise(true);
    // A tool button takes focus by Tab alone by default; this lets a click focus it too.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(place);
    return button;
}

}  // namespace

winDBConnection::winDBConnection(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(mStrings::Database_Connection());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setSizeGripEnabled(false);
    setFixedSize(609, 164);

    m_layout = new WindowLayout(this);
    auto lock = [this](QWidget *control, bool left, bool top, bool right, bool bottom) {
        m_layout->Lock(control, left, top, right, bottom);
    };

    // Both panes start below the 164 pixel window and are not locked to the layout. showPane and
    // hidePane place them by hand.
    m_ODBCHostCC = new ccDEZ_ODBCConnect(this);
    m_ODBCHostCC->setGeometry(20, 507, 500, 83);
    connect(m_ODBCHostCC, &ccDEZ_ODBCConnect::ConnectOK, this, &winDBConnection::ODBCHostCC_ConnectOK);

    m_HostCC = new ccDEZ_ServerConnect(this);
    m_HostCC->setGeometry(20, 341, 500, 147);
    connect(m_HostCC, &ccDEZ_ServerConnect::ConnectOK, this, &winDBConnection::HostCC_ConnectOK);

    m_pbCancel = new QPushButton(mStrings::Cancel(), this);
    m_pbCancel->setGeometry(417, 124, 80, 20);
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // cancel instead of connecting.
    m_pbCancel->setAutoDefault(false);
    lock(m_pbCancel, false, false, true, true);
    connect(m_pbCancel, &QPushButton::clicked, this, &winDBConnection::pbCancel_Action);

    m_pbConnect = new QPushButton(mStrings::Connect(), this);
    m_pbConnect->setGeometry(515, 124, 80, 20);
    m_pbConnect->setDefault(true);
    lock(m_pbConnect, false, false, true, true);
    connect(m_pbConnect, &QPushButton::clicked, this, &winDBConnection::pbConnect_Action);

    // The buttons are made out of numeric order, so each is stored by its kind and not by its
    // turn. All six slots must be filled before a kind is selected or a pane reports, since
    // selectedKind reads every one.
    auto addKind = [&](int index, int left, int width) {
        auto *button = new rbConnectionTypeButton(index, kindName(index), this);
        button->setGeometry(left, 75, width, 20);
        lock(button, true, true, false, false);
        m_kinds[index] = button;
        // Clicked comes from the user and not from setChecked, which is why SelectKind calls the
        // action itself.
        connect(button, &QRadioButton::clicked, this, [this, button] { rbConnectionType_Action(button); });
    };
    addKind(SQLite, 521, 68);
    addKind(CubeSQL, 20, 77);
    addKind(PostgreSQL, 403, 100);
    addKind(ODBC, 308, 77);

    m_Separator1 = newSeparator(this, QRect(20, 107, 569, 1));
    lock(m_Separator1, true, true, true, false);

    m_pmFavorites = new QComboBox(this);
    m_pmFavorites->setGeometry(110, 20, 350, 22);
    lock(m_pmFavorites, true, true, false, false);
    connect(m_pmFavorites, &QComboBox::currentIndexChanged, this, [this] { pmFavorites_Change(); });

    m_Label1 = new QLabel(mStrings::Favorites(), this);
    m_Label1->setGeometry(20, 21, 78, 20);
    m_Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lock(m_Label1, true, true, false, false);

    m_Separator2 = newSeparator(this, QRect(20, 62, 569, 1));
    lock(m_Separator2, true, true, true, false);

    m_bbAddFavorite = newFavoriteButton(this, QStringLiteral("picAdd.png"), QRect(538, 21, 22, 22));
    lock(m_bbAddFavorite, false, true, true, false);
    connect(m_bbAddFavorite, &QToolButton::clicked, this, &winDBConnection::bbAddFavorite_Action);

    m_bbDeleteFavorite = newFavoriteButton(this, QStringLiteral("picDelete.png"), QRect(567, 21, 22, 22));
    lock(m_bbDeleteFavorite, false, true, true, false);
    connect(m_bbDeleteFavorite, &QToolButton::clicked, this, &winDBConnection::bbDeleteFavorite_Action);

    addKind(MySQL, 212, 77);

    m_cbAddToFavorites = new QCheckBox(mStrings::Add_to_favorites(), this);
    m_cbAddToFavorites->setGeometry(20, 124, 212, 20);
    lock(m_cbAddToFavorites, true, false, false, true);

    addKind(Informix, 116, 77);

    m_lblNotSupported = new QLabel(mStrings::Database_type_not_suppor(), this);
    // Shares its place with the favourites check box. rbConnectionType_Action shows the box for
    // SQLite and this label for the other kinds, so they do not overlap.
    m_lblNotSupported->setGeometry(20, 124, 380, 20);
    m_lblNotSupported->setVisible(false);
    lock(m_lblNotSupported, true, false, false, true);
    const QString onlySQLite = mStrings::Database_type_not_suppor();
    for (int i = CubeSQL; i <= Informix; ++i)
        m_kinds[i]->setToolTip(onlySQLite);

    // Keyboard focus runs in the designed order: favourites, the kinds
    // alphabetically, the bottom row, then the panes.
    QWidget *order[] = {m_pmFavorites, m_bbAddFavorite, m_bbDeleteFavorite, m_kinds[CubeSQL], m_kinds[Informix],
                        m_kinds[MySQL], m_kinds[ODBC], m_kinds[PostgreSQL], m_kinds[SQLite], m_cbAddToFavorites,
                        m_pbCancel, m_pbConnect, m_HostCC, m_ODBCHostCC};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Opening: the panes take their focus, the kind buttons their state,
    // then the window loads the favourites and starts on SQLite.
    m_HostCC->Event_Open();
    m_ODBCHostCC->Event_Open();
    for (QRadioButton *button : m_kinds)
        rbConnectionType_Open(button);
    Event_Open();
}

winDBConnection::~winDBConnection()
{
    // Drops the window's share only. A caller that got the wrapper from Connect holds its own, so
    // the connection can outlive the window.
    oDBWrapper.reset();
}

QRadioButton *winDBConnection::rbConnectionType(int index) const
{
    return index >= 0 && index < int(m_kinds.size()) ? m_kinds[index] : nullptr;
}

int winDBConnection::selectedKind() const
{
    // The buttons share one parent and are therefore exclusive, so at most one is checked; -1
    // means none.
    for (int i = 0; i < int(m_kinds.size()); ++i)
        if (m_kinds[i]->isChecked())
            return i;
    return -1;
}

void winDBConnection::SelectKind(int index)
{
    QRadioButton *button = rbConnectionType(index);
    if (!button)
        return;
    // Works on a disabled button too, which is how a favourite of an unsupported kind can still be
    // shown.
    button->setChecked(true);
    rbConnectionType_Action(button);
}

void winDBConnection::SetFavoriteIndex(int index)
{
    // Setting the index a combo box already has emits nothing. The signal is raised by hand so
    // that pmFavorites_Change still runs, for instance to switch off the delete button when the
    // index is already -1.
    if (m_pmFavorites->currentIndex() == index)
        emit m_pmFavorites->currentIndexChanged(index);
    else
        m_pmFavorites->setCurrentIndex(index);
}

// ---- window ----

void winDBConnection::setHeight(int height)
{
    // The locked bottom row follows the height: Cancel stands at 124 in a window of 164, 40 above
    // the edge, and so at 290 in one of 330.
    setFixedSize(609, height);
    // A hidden window gets no resize event until shown: place the locked
    // controls now so that their positions are right at once.
    m_layout->Apply();
}

void winDBConnection::showPane(QWidget *pane, int top)
{
    pane->setEnabled(true);
    pane->setVisible(true);
    pane->move(pane->x(), top);
}

void winDBConnection::hidePane(QWidget *pane, int top)
{
    pane->setEnabled(false);
    pane->setVisible(false);
    pane->move(pane->x(), top);
}

void winDBConnection::closeWindow()
{
    // Used for success as well as for cancelling. The dialog result says nothing here; Connect
    // goes by Cancelled and oDBWrapper.
    done(QDialog::Rejected);
}

void winDBConnection::done(int result)
{
    // The favourites are written once, however many times the window is told to finish, and before
    // the dialog itself ends.
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    QDialog::done(result);
}

void winDBConnection::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button's key; only the close box leaves the
    // dialog without cancelling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_pbCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void winDBConnection::Event_Open()
{
    // Loading comes first: selecting SQLite afterwards also sets the favourite index to -1, so the
    // window starts with none picked.
    LoadFavorites();
    SelectKind(SQLite);
}

// ---- kinds ----

void winDBConnection::rbConnectionType_Open(QRadioButton *)
{
    // Only SQLite connects in this system; the others stay visible so that
    // their strings and favourites can still be shown.
    for (int i = CubeSQL; i <= Informix; ++i)
        m_kinds[i]->setEnabled(false);
}

void winDBConnection::rbConnectionType_Action(QRadioButton *button)
{
    if (!button)
        return;
    const QString kind = button->text();
    // State common to all kinds is set first and the branches below change what differs. This
    // undoes what the previous kind left, such as the port row hidden by Informix.
    m_bbAddFavorite->setEnabled(true);
    m_cbAddToFavorites->setEnabled(false);
    m_cbAddToFavorites->setVisible(false);
    m_HostCC->HidePort(false);
    m_lblNotSupported->setVisible(!TextEquals(kind, kindName(SQLite)));

    auto serverArrangement = [this](const QString &port) {
        m_pbConnect->setText(mStrings::Connect());
        m_HostCC->setEnabled(true);
        // Only the port is preset; the other entries survive a change of kind.
        m_HostCC->txtPort()->setText(port);
        showPane(m_HostCC, 124);
        hidePane(m_ODBCHostCC, 500);
        setHeight(330);
        m_HostCC->txtHost()->setFocus();
        // Asked for explicitly, because setting a port text that is already there emits no change
        // and Connect would keep the state of the previous kind.
        m_HostCC->TestCanConnect();
    };
    auto dataSourceArrangement = [this] {
        m_pbConnect->setText(mStrings::Connect());
        hidePane(m_HostCC, 500);
        showPane(m_ODBCHostCC, 124);
        setHeight(266);
        m_ODBCHostCC->txtDSN()->setFocus();
        m_ODBCHostCC->TestCanConnect();
    };

    if (TextEquals(kind, kindName(SQLite))) {
        // SQLite offers the check box instead, as there is nothing to store until a file has been
        // opened. Connect is enabled directly because no pane reports for this kind.
        m_bbAddFavorite->setEnabled(false);
        m_cbAddToFavorites->setEnabled(true);
        m_cbAddToFavorites->setVisible(true);
        m_pbConnect->setText(mStrings::Select_());
        m_pbConnect->setEnabled(true);
        hidePane(m_HostCC, 300);
        hidePane(m_ODBCHostCC, 500);
        setHeight(164);
    } else if (TextEquals(kind, kindName(CubeSQL))) {
        serverArrangement(QStringLiteral("4430"));
    } else if (TextEquals(kind, kindName(PostgreSQL))) {
        serverArrangement(QStringLiteral("5432"));
    } else if (TextEquals(kind, kindName(MySQL))) {
        serverArrangement(QStringLiteral("3306"));
    } else if (TextEquals(kind, kindName(ODBC))) {
        dataSourceArrangement();
    } else if (TextEquals(kind, kindName(Informix))) {
        // An Informix connection is kept as a data-source name and a user
        // everywhere (its connection string, a report's stored "dsn", the
        // emptied fields), so its entries live in the data-source pane. The
        // hidden server pane still gets the port an Informix server would
        // use, without showing its port row.
        m_HostCC->txtPort()->setText(QStringLiteral("3306"));
        m_HostCC->HidePort(true);
        // Must come last. Setting the port above can make the server pane report, and the
        // data-source pane's own test then has the final say over the Connect button.
        dataSourceArrangement();
    }

    // A kind chosen by hand no longer matches the picked favourite, so the pick is dropped. While
    // a favourite is loading it must stay, or it would deselect itself.
    if (!LoadingFavorite)
        SetFavoriteIndex(-1);
}

void winDBConnection::EnableConnect(bool ok)
{
    const int kind = selectedKind();
    // The kind sets the upper limit and the pane can only lower it. With CubeSQL, whose button is
    // disabled, Connect stays off even for ok true. With no kind selected, the present state is
    // the limit.
    if (kind >= 0)
        m_pbConnect->setEnabled(m_kinds[kind]->isEnabled());
    if (m_pbConnect->isEnabled())
        m_pbConnect->setEnabled(ok);
}

void winDBConnection::HostCC_ConnectOK(bool ok)
{
    EnableConnect(ok);
}

void winDBConnection::ODBCHostCC_ConnectOK(bool ok)
{
    EnableConnect(ok);
}

void winDBConnection::ClearEntry()
{
    const int kind = selectedKind();
    if (kind == CubeSQL || kind == PostgreSQL || kind == MySQL) {
        // The preset port is emptied as well. Each cleared field makes the pane report again, so
        // Connect ends up disabled.
        for (QLineEdit *field :
             {m_HostCC->txtDatabase(), m_HostCC->txtHost(), m_HostCC->txtPass(), m_HostCC->txtPort(), m_HostCC->txtUser()})
            field->clear();
        m_HostCC->txtHost()->setFocus();
    } else if (kind == ODBC || kind == Informix) {
        for (QLineEdit *field : {m_ODBCHostCC->txtDSN(), m_ODBCHostCC->txtPass(), m_ODBCHostCC->txtUser()})
            field->clear();
        m_ODBCHostCC->txtDSN()->setFocus();
    }
}

void winDBConnection::pbCancel_Action()
{
    Cancelled = true;
    closeWindow();
}

// ---- connection strings ----

QString winDBConnection::BuildConnectionString() const
{
    const QString comma = QStringLiteral(",");
    // Gives, for example, "ODBC,Sales,ann". LoadConnectionString reads the fields back by
    // position, so both methods must keep the same order.
    if (m_kinds[ODBC]->isChecked())
        return kindName(ODBC) + comma + m_ODBCHostCC->txtDSN()->text() + comma + m_ODBCHostCC->txtUser()->text();
    if (m_kinds[Informix]->isChecked())
        return kindName(Informix) + comma + m_ODBCHostCC->txtDSN()->text() + comma + m_ODBCHostCC->txtUser()->text();
    // The file is known to the wrapper alone. Without one the string is just "SQLite,".
    if (m_kinds[SQLite]->isChecked())
        return oDBWrapper ? oDBWrapper->SQLiteDataSource() : kindName(SQLite) + comma;
    // PostgreSQL with host db1, port 5432, database shop and user ann gives
    // "PostgreSQL,db1,5432,shop,ann". The prefix stays empty when no kind is checked.
    QString prefix;
    for (int kind : {CubeSQL, PostgreSQL, MySQL}) {
        if (m_kinds[kind]->isChecked()) {
            prefix = kindName(kind) + comma;
            break;
        }
    }
    // The password never goes into a connection string.
    return prefix + m_HostCC->txtHost()->text() + comma + m_HostCC->txtPort()->text() + comma +
           m_HostCC->txtDatabase()->text() + comma + m_HostCC->txtUser()->text();
}

void winDBConnection::LoadConnectionString(const QString &connection)
{
    // A first field that names no known kind, an empty string included, changes nothing and shows
    // no message.
    const QStringList fields = connection.split(QLatin1Char(','));
    const QString kind = fields.value(0);
    auto field = [&fields](int index) {
        // The fields before the missing one have already been written. "PostgreSQL,db1" switches
        // the kind and sets the host, then fails at field 2 and shows the message with that host
        // still in place.
        if (index >= fields.size())
            throw MissingField();
        return fields[index];
    };
    try {
        if (TextEquals(kind, kindName(ODBC)) || TextEquals(kind, kindName(Informix))) {
            SelectKind(TextEquals(kind, kindName(ODBC)) ? ODBC : Informix);
            m_ODBCHostCC->txtDSN()->setText(field(1));
            m_ODBCHostCC->txtUser()->setText(field(2));
            m_ODBCHostCC->txtPass()->setFocus();
        } else if (TextEquals(kind, kindName(CubeSQL)) || TextEquals(kind, kindName(PostgreSQL)) ||
                   TextEquals(kind, kindName(MySQL))) {
            // The kind is selected before the fields are filled, because its arrangement writes
            // the usual port, which field 2 then replaces.
            SelectKind(TextEquals(kind, kindName(CubeSQL)) ? CubeSQL
                       : TextEquals(kind, kindName(PostgreSQL)) ? PostgreSQL
                                                                : MySQL);
            m_HostCC->txtHost()->setText(field(1));
            m_HostCC->txtPort()->setText(field(2));
            m_HostCC->txtDatabase()->setText(field(3));
            m_HostCC->txtUser()->setText(field(4));
            // BuildConnectionString writes five fields; a sixth is optional and taken as the
            // password.
            if (fields.size() > 5)
                m_HostCC->txtPass()->setText(fields[5]);
            m_HostCC->txtPass()->setFocus();
        } else if (TextEquals(kind, kindName(SQLite))) {
            // Unticked before CheckConnection runs, which would otherwise ask for a favourite name
            // for a string that is only being loaded.
            m_cbAddToFavorites->setChecked(false);
            SelectKind(SQLite);
            oDBWrapper = std::make_shared<DBWrapper>(kindName(SQLite));
            if (fields.size() > 1)
                oDBWrapper->SetSQLiteDatabaseFile(DBWrapper::DecodeSQLiteDataSource(connection));
            // When a favourite is being loaded, the file opens and the window stays for
            // confirmation. When the string came from Connect, no favourite is picked and the
            // window closes.
            CheckConnection(false);
        }
    } catch (const MissingField &) {
        MessageBox(mDesignerStrings::Connection_string_malformed());
    }
}

// ---- opening ----

DID_UdadezodEro::DBWrapperRef winDBConnection::Connect(const QString &connection)
{
    const QString kind = connection.section(QLatin1Char(','), 0, 0);
    if (TextEquals(kind, kindName(SQLite))) {
        // A SQLite string is opened without showing the dialog. The other kinds fill their pane
        // and wait for the user, and an empty string shows the dialog as it is.
        LoadConnectionString(connection);
    } else {
        if (!connection.isEmpty())
            LoadConnectionString(connection);
        if (!m_closed)
            exec();
    }
    // Failed SQLite openings set Cancelled too, so null covers both. Leaving by the close box does
    // not set it: a favourite opened before that is still returned.
    if (Cancelled)
        return nullptr;
    return oDBWrapper;
}

void winDBConnection::pbConnect_Action()
{
    const int kind = selectedKind();
    if (kind < 0)
        return;
    if (kind == SQLite) {
        // A wrapper or a picked favourite means the file is already chosen, so this press confirms
        // it instead of asking for a file.
        if (oDBWrapper || m_pmFavorites->currentIndex() >= 0) {
            CheckConnection(true);
            return;
        }
        oDBWrapper = std::make_shared<DBWrapper>(kindName(SQLite));
        const QString file =
            OpenFileDialog::Ask(mStrings::Open_Database(), mDesignerStrings::Select_SQLite_Database(), QString(), this);
        oDBWrapper->SetSQLiteDatabaseFile(file);
        if (!oDBWrapper->SQLiteDatabaseFile().isEmpty()) {
            CheckConnection(false);
        } else {
            // The empty wrapper must go, or the next press would take it for a chosen file and
            // skip the question.
            oDBWrapper.reset();
            MessageBox(mStrings::No_file_selected());
        }
        return;
    }
    // The other kinds have no database in this system: making their
    // connection tells the user so, and nothing is handed settings,
    // connected or returned. The window stays open with the entries kept.
    const auto unsupported = std::make_shared<DBWrapper>(kind == ODBC ? QStringLiteral("odbc") : kindName(kind));
    if (!unsupported->GetDB()) {
        // Also drops a SQLite connection opened earlier in this window, so a later close does not
        // return it for another kind.
        oDBWrapper.reset();
        return;
    }
    oDBWrapper = unsupported;
    CheckConnection(false);
}

void winDBConnection::CheckConnection(bool confirmed)
{
    if (!oDBWrapper)
        return;
    if (!TextEquals(oDBWrapper->Type, kindName(SQLite))) {
        // Only reached should another kind ever get a database.
        if (!oDBWrapper->GetDB())
            return;
        if (!oDBWrapper->Connect())
            MessageBox(oDBWrapper->ErrorMessage());
        closeWindow();
        return;
    }

    // Set before Connect, so that the wait already applies to the opening itself.
    if (oDBWrapper->GetDB())
        oDBWrapper->GetDB()->SetBusyTimeout(LockWaitMs);
    const bool opened = oDBWrapper->Connect();
    if (!opened && (oDBWrapper->ErrorCode() == 21 || oDBWrapper->ErrorCode() == 26)) {
        // Taken as an encrypted file. No cipher library can sit beside SQLite
        // in this process, so no key would ever open it: the user is told
        // once and the designer keeps the connection it had.
        MessageBox(mStrings::The_database_appears_to() + QLatin1Char('\n') + QStringLiteral("Encrypted databases cannot be opened."));
        Cancelled = true;
        closeWindow();
        return;
    }
    if (!opened) {
        const DID_UdadezodEro::DatabaseRef db = oDBWrapper->GetDB();
        MessageBox(
            db && db->Locked() ? DID_UdadezodEro::DBInfo::LockedMessage() : oDBWrapper->ErrorMessage());
        // Makes Connect return null instead of a wrapper that did not open. The message comes
        // first, while the window is still there.
        Cancelled = true;
        closeWindow();
        return;
    }

    // SQLite keeps this setting for the connection and not in the file, so it is applied after
    // each opening. A positive value counts pages.
    oDBWrapper->SQLExecute(QStringLiteral("PRAGMA cache_size = 10000"));
    if (m_cbAddToFavorites->isChecked()) {
        // The window closes even when the name prompt is cancelled; the database is open and just
        // goes without a favourite.
        AddFavorite();
        closeWindow();
    } else if (m_pmFavorites->currentIndex() == -1 || confirmed) {
        closeWindow();
    }
    // Otherwise a picked favourite has been opened; the user confirms it
    // with the Select button.
}

// ---- favourites ----

void winDBConnection::LoadFavorites()
{
    if (!PreferencesModule::IsLoaded())
        return;
    const QString stored = PreferencesModule::GetPref(FavoritesPreference()).StringValue();
    if (stored.isEmpty())
        return;
    for (const QString &entry : stored.split(kEntrySeparator)) {
        // Only the first comma separates, as the string has commas of its own.
        // "Shop,PostgreSQL,db1,5432,shop,ann" becomes the row "Shop" with the tag
        // "PostgreSQL,db1,5432,shop,ann". An entry without a comma gets no row and so is gone
        // after the next save.
        const int comma = entry.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        AddRowAndTag(m_pmFavorites, entry.left(comma), Variant(entry.mid(comma + 1)));
    }
}

void winDBConnection::pmFavorites_Change()
{
    // An index of -1 has an empty text: there is nothing to load or delete.
    if (m_pmFavorites->currentText().isEmpty()) {
        m_bbDeleteFavorite->setEnabled(false);
        return;
    }
    m_bbDeleteFavorite->setEnabled(true);
    LoadingFavorite = true;
    // Clears the flag on every way out, an exception included. Left set, it would stop later kind
    // changes from dropping the picked favourite.
    const ScopeGuard loaded([this] { LoadingFavorite = false; });
    LoadConnectionString(ControlHelpers::TagOf(m_pmFavorites->currentData()).StringValue());
}

void winDBConnection::bbAddFavorite_Action()
{
    AddFavorite();
}

void winDBConnection::AddFavorite()
{
    // The stored form separates a name from its string at the first ","
    // and entries at "||": a name holding either would come back as another
    // favourite, so it is asked for again like a duplicate.
    static const QString kNameRefused =
        QStringLiteral("A favorite's name cannot contain \",\" or \"||\"");
    // Each refusal starts over with a new prompt; only a cancelled prompt or an accepted name ends
    // the loop.
    for (;;) {
        winInput prompt;
        const QString name = prompt.GetInput(mStrings::Please_name_this_favorit(), mStrings::OK(), mStrings::Cancel(),
                                             mStrings::You_need_to_enter_a_name(), false);
        if (prompt.bCancelled)
            return;
        if (DID_UdadezodEro::IndexOf(m_pmFavorites, name) >= 0) {
            MessageBox(mStrings::There_is_already_a_favor());
            continue;
        }
        if (name.contains(QLatin1Char(',')) || name.contains(kEntrySeparator)) {
            MessageBox(kNameRefused);
            continue;
        }
        // The string is taken from the window's state after the prompt. The new row reaches the
        // preferences when the window closes.
        AddRowAndTag(m_pmFavorites, name, Variant(BuildConnectionString()));
        DEZ_PrintKit::SetPMText(m_pmFavorites, name);
        return;
    }
}

void winDBConnection::bbDeleteFavorite_Action()
{
    const int row = m_pmFavorites->currentIndex();
    if (row < 0)
        return;
    MessageDialog box;
    box.Icon = MessageDialog::IconType::Caution;
    box.Message = mStrings::Are_you_sure_you_want_to();
    box.ActionButton = {mStrings::Delete(), true};
    box.CancelButton = {mStrings::Cancel(), true};
    if (box.ShowModal(this) != MessageDialog::Result::Action)
        return;
    {
        // Removing the selected row would select a neighbour and load it.
        const QSignalBlocker quiet(m_pmFavorites);
        m_pmFavorites->removeItem(row);
    }
    // The box may now have a neighbour selected without anyone being told. Going to -1 with
    // signals on again updates the delete button; after the last row was removed, the index is
    // already -1 and SetFavoriteIndex raises the signal itself.
    SetFavoriteIndex(-1);
    ClearEntry();
}

void winDBConnection::Event_Close()
{
    // The same condition as in LoadFavorites: when the preferences were not loaded, the list was
    // not filled from them and must not replace them.
    if (!PreferencesModule::IsLoaded())
        return;
    QStringList entries;
    // Rebuilds the whole stored text from the rows, so additions and deletions need no saving of
    // their own. No rows give an empty text, which LoadFavorites reads as no favourites.
    for (int i = 0; i < m_pmFavorites->count(); ++i)
        entries << m_pmFavorites->itemText(i) + QLatin1Char(',') +
                       ControlHelpers::TagOf(m_pmFavorites->itemData(i)).StringValue();
    PreferencesModule::SetPref(FavoritesPreference(), QStringLiteral("Array"), Variant(entries.join(kEntrySeparator)));
    PreferencesModule::WritePrefs();
}
